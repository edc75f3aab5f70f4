#!/usr/bin/env python3
"""The catalogue generator on a small listing: table numbers named by their
descriptors, and a dictionary that disagrees with the catalogue refused."""
import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gencatalogue  # noqa: E402

LISTING = """- 0 (current directory): 0 sysdir.m
- 1-2 POFILESDD: 1 podet.m, 2 prpj.m
- 3 GLOBALDD: 3 prpj.m
"""


def table(name, descriptor, directory=None):
    lines = ["module t", "table %s %s" % (name, descriptor)]
    if directory:
        lines.append("  dir %s" % directory)
    return "\n".join(lines + ["  col a text 1 0 T", "end", ""])


class GenCatalogueTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        listing = self.write("catalogue.txt", LISTING)
        self.entries = gencatalogue.parse(listing)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def check(self, *dicts):
        paths = [self.write("m%d.dict" % i, text) for i, text in enumerate(dicts)]
        gencatalogue.check_dictionary(self.entries, paths)

    def test_names_every_number(self):
        header = os.path.join(self.dir.name, "tables.h")
        gencatalogue.emit_numbers(self.entries, "catalogue.txt", header)
        text = open(header).read()
        for line in ("TABLE_SYSDIR = 0,", "TABLE_PODET = 1,", "TABLE_PRPJ_2 = 2,", "TABLE_PRPJ_3 = 3,"):
            self.assertIn(line, text)

    def test_dictionary_disagreeing_with_the_catalogue_is_refused(self):
        cases = [
            (table("x", "podetx.m", "POFILESDD"), "podetx.m is not in the catalogue"),
            (table("x", "podet.m", "STFILESDD"), "podet.m is in STFILESDD here, in POFILESDD"),
            (table("x", "podet.m"), "podet.m is in no directory key here"),
        ]
        for text, message in cases:
            with self.assertRaises(SystemExit) as failed:
                self.check(text)
            self.assertIn(message, str(failed.exception.code))

    def test_tables_the_catalogue_does_not_number(self):
        # the dictionary's own tables, and tables opened only by their path
        self.check(table("rw", "rwtables.m", "RWDICTDD"), table("load", "ordfeedh.m"),
                   table("lines", "podet.m", "POFILESDD"), table("sys", "sysdir.m"))


if __name__ == "__main__":
    unittest.main()
