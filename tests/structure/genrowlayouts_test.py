#!/usr/bin/env python3
"""The compact-row layout generator refuses layouts whose row segments leave
a gap, overlap in the record, pass the record, or miss the row size, and
numbers of the wrong width."""
import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import genrowlayouts  # noqa: E402


class GenRowLayoutsTest(unittest.TestCase):
    def check(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(text)
        self.addCleanup(os.unlink, f.name)
        layouts = genrowlayouts.parse(f.name)
        genrowlayouts.check(layouts)
        return layouts

    def test_a_sound_layout_passes(self):
        (name, record, row, segs, _), = self.check(
            "layout Ok record 100 row 30\n  0 0 1 10 block\n  10 40 2 6 text\n  22 90 1 8 double\n")
        self.assertEqual((name, record, row, len(segs)), ("Ok", 100, 30, 3))

    def test_refusals(self):
        cases = [
            ("layout Gap record 100 row 20\n  0 0 1 10 block\n  12 40 1 8 double\n", "expected 10"),
            ("layout Lap record 100 row 20\n  0 0 1 10 block\n  10 5 1 10 text\n", "overlap"),
            ("layout Past record 30 row 20\n  0 0 1 10 block\n  10 25 1 10 text\n", "passes the record"),
            ("layout Short record 100 row 30\n  0 0 1 10 block\n", "the row at 30"),
            ("layout Wide record 100 row 4\n  0 0 1 4 double\n", "a double takes 8"),
            ("  0 0 1 4 text\n", "ROW_OFFSET"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                with self.assertRaisesRegex(genrowlayouts.LayoutError, message):
                    self.check(text)


if __name__ == "__main__":
    unittest.main()
