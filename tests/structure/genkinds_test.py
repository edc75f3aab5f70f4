#!/usr/bin/env python3
"""The record-kind generator on a small listing: a kind's table number, row
length and key width come from the catalogue and the dictionary, and a kind
naming a table either of them lacks is refused."""
import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gencatalogue  # noqa: E402
import gendict  # noqa: E402
import genkinds  # noqa: E402

LISTING = """- 0 (current directory): 0 sysdir.m
- 1-2 SLFILESDD: 1 slcuste.m, 2 slcustl.m
- 3 STFILESDD: 3 stocke.m
"""

DICT = """table ec_customer slcuste.m
  dir     SLFILESDD
  reclen  20
  col account text 9 0 T
  col state   text 3 10 T
  key 1 primary unique account
end
table lp_customer slcustl.m
  dir     SLFILESDD
  reclen  12
  col rec_key text 4 0 T
  col seq     text 5 5 T
  key 1 primary unique rec_key seq
end
"""


class GenKindsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def resolve(self, kinds):
        tables = gendict.parse_file(self.write("t.dict", DICT))
        return genkinds.resolve(genkinds.parse(self.write("kinds.txt", kinds)),
                                gencatalogue.parse(self.write("catalogue.txt", LISTING)), tables)

    def test_kinds_take_number_length_and_key_width_from_their_sources(self):
        (prefix, first, rows), = self.resolve("set XK 5\nXK_CUST slcuste.m\nXK_NONE -\nXK_FISC slcustl.m\n")
        self.assertEqual((prefix, first), ("XK", 5))
        self.assertEqual(rows, [("XK_CUST", 5, "TABLE_SLCUSTE", 20, 9),
                                ("XK_NONE", 6, None, 0, 0),
                                ("XK_FISC", 7, "TABLE_SLCUSTL", 12, 9)])

    def test_refusals(self):
        cases = [
            ("set XK 0\nXK_X nosuch.m\n", "not in the catalogue"),
            ("set XK 0\nXK_X stocke.m\n", "no layout in the dictionary"),
            ("set XK 0\nOTHER_X slcuste.m\n", "does not start with XK_"),
            ("XK_X slcuste.m\n", "after a set line"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                with self.assertRaisesRegex(genkinds.KindError, message):
                    self.resolve(text)


if __name__ == "__main__":
    unittest.main()
