#!/usr/bin/env python3
"""The compact-row layout generator refuses layouts whose row segments leave
a gap, overlap in the record, pass the record, or miss the row size, and
numbers of the wrong width; summary rows may leave gaps but not overlap; an
access family names a compact layout and only the options its operations
take."""
import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import genrowlayouts  # noqa: E402


class GenRowLayoutsTest(unittest.TestCase):
    def check(self, text, accesses=None):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(text)
        self.addCleanup(os.unlink, f.name)
        accesses = [] if accesses is None else accesses
        layouts = genrowlayouts.parse(f.name, accesses)
        genrowlayouts.check(layouts, accesses)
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


    ROW = "layout Ok record 100 row 30\n  0 0 1 10 block\n  10 40 2 6 text\n  22 90 1 8 double\n"

    def test_summary_rows_may_leave_gaps(self):
        layouts = self.check(self.ROW + "summary Sum record 100 row 40\n  0 0 1 4 block\n  20 40 1 8 double\n")
        self.assertTrue(layouts[1].summary)
        self.assertFalse(layouts[0].summary)
        with self.assertRaisesRegex(genrowlayouts.LayoutError, "row segments overlap"):
            self.check("summary Lap record 100 row 40\n  0 0 1 8 block\n  4 40 1 8 double\n")
        with self.assertRaisesRegex(genrowlayouts.LayoutError, "passes the row"):
            self.check("summary Past record 100 row 10\n  4 40 1 8 double\n")

    def test_access_families(self):
        accesses = []
        self.check(self.ROW + "access Ok layout Ok table 5 refund 6 journal 7 ext 20 summary sales\n"
                   "  OkRead read D idx ext refund sel=-9\n  OkWrite write 1 ext summary sel=3,4\n"
                   "  OkNext next refund\n", accesses)
        (family,) = accesses
        self.assertEqual([f[0] for f in family.functions], ["OkRead", "OkWrite", "OkNext"])
        header = genrowlayouts.header(self.check(self.ROW), accesses, "x")
        self.assertIn("int OkRead(int handle, char *key, int index, int lock, void *record, void *ext, int refund);",
                      header)
        self.assertIn("int OkNext(char *key, void *record, void *ext, int refund);", header)
        data = genrowlayouts.data(self.check(self.ROW), accesses, "x")
        self.assertIn("{&kOkFamily, WIDE_WRITE, 0, 1, 0, kOnly3_4, 1, 0}", data)
        self.assertIn("{&kOkFamily, WIDE_READ, 'D', 0, 9, nullptr, 0, 1}", data)

    def test_access_refusals(self):
        family = "access Ok layout Ok table 5 ext 20\n"
        cases = [
            ("access Ok layout Nope table 5 ext 20\n", "no compact layout Nope"),
            ("access Ok layout Ok table 5\n", "ext missing"),
            ("access Ok layout Ok table 5 refund 6 ext 20\n", "refund and journal go together"),
            (family + "  F read X\n", "letter"),
            (family + "  F write 2\n", "flag 0 or 1"),
            (family + "  F read D refund\n", "without the sales choice"),
            (family + "  F write 1 summary\n", "keeps none"),
            (family + "  F read D summary\n", "does not take summary"),
            (family + "  F read D\n  F read N\n", "defined twice"),
            (family + "  F read D fast\n", "unknown option"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                with self.assertRaisesRegex(genrowlayouts.LayoutError, message):
                    self.check(self.ROW + text)


if __name__ == "__main__":
    unittest.main()
