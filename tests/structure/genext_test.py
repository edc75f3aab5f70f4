#!/usr/bin/env python3
"""The extension generator's typed x structs on a small listing: every column
by name at its x offset, gaps kept, a column of one name in two files once;
the in-memory records of row-key tables; the compiler checks the layout the
header asserts."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import genext  # noqa: E402

CATALOGUE = "- 1-3 POFILESDD: 1 podet.m, 2 podetx.m, 3 podety.m\n"

LISTING = """table 1 podet.m xsize 40 base 100 keylen 14
  group 2 podetx.m present always start 15 rowlen 60
    col vat_code                4     0    15
    col rate                    8     8    19
    col splits                 16    16    27 d2
  group 3 podety.m present always start 15 rowlen 40
    col vat_code                4     0    15
    col lines                   4    32    19 i
end
"""


class GenExtStructsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        tables, _ = genext.parse_listing(self.write("extensions.txt", LISTING))
        genext.check(tables, genext.parse_catalogue(self.write("catalogue.txt", CATALOGUE)))
        self.header = os.path.join(self.dir.name, "xstructs.h")
        genext.write_xstructs(tables, self.header)
        with open(self.header) as f:
            self.text = f.read()

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_columns_by_name_in_offset_order_with_the_gaps(self):
        body = self.text[self.text.index("typedef struct PodetX {"):self.text.index("} PodetX;")]
        fields = [line.strip() for line in body.splitlines()[1:]]
        self.assertEqual(fields, ["char vat_code[4];", "char gap_4[4];", "double rate;",
                                  "double splits[2];", "int32_t lines;", "char gap_36[4];"])
        self.assertIn("#define PODET_X_SIZE 40", self.text)

    @unittest.skipUnless(shutil.which("c++"), "no C++ compiler")
    def test_the_compiler_agrees_with_the_layout(self):
        source = self.write("use.cpp", '#include "xstructs.h"\n'
                            'static_assert(offsetof(PodetX, lines) == 32, "lines");\n')
        done = subprocess.run(["c++", "-std=c++20", "-fsyntax-only", "-I", self.dir.name, source],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)


ROWKEY_CATALOGUE = ("- 4-5 PRFILESDD: 4 prx.m, 5 prxj.m\n- 6-6 GLOBALDD: 6 prx.m\n"
                    "- 7-8 PRFILESDD: 7 pry.m, 8 pryj.m\n")

ROWKEY_LISTING = """table 4 prx.m xsize 30 base 20 keylen 4 rowkey nocopy keys -
  group 4 prx.m present always start 0 rowlen 20
    col code                    5     0     0
    col amount                  8    12    12
  group 5 prxj.m present always start 5 rowlen 9
    col journal                 2    24     5
end

table 6 prx.m xsize 30 base 20 keylen 4 rowkey nocopy keys -
  group 6 prx.m present always start 0 rowlen 20
    col code                    5     0     0
    col amount                  8    12    12
end

table 7 pry.m xsize 30 base 20 keylen 4 rowkey copy keys PryKey
  group 7 pry.m present always start 0 rowlen 20
    col code                    5     0     0
  group 8 pryj.m present always start 5 rowlen 9
    col journal                 2    24     5
end
"""


class GenExtRowKeyRecordsTest(GenExtStructsTest):
    """A row-key table without a key builder gets its in-memory record: the
    stored row's columns, then the extension columns; once per descriptor,
    and none for a table whose key builder makes its rows."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        tables, _ = genext.parse_listing(self.write("extensions.txt", ROWKEY_LISTING))
        genext.check(tables, genext.parse_catalogue(self.write("catalogue.txt", ROWKEY_CATALOGUE)))
        self.header = os.path.join(self.dir.name, "xstructs.h")
        genext.write_xstructs(tables, self.header)
        with open(self.header) as f:
            self.text = f.read()

    def test_columns_by_name_in_offset_order_with_the_gaps(self):
        body = self.text[self.text.index("typedef struct PrxX {"):self.text.index("} PrxX;")]
        fields = [line.strip() for line in body.splitlines()[1:]]
        self.assertEqual(fields, ["char code[5];", "char gap_5[7];", "double amount;", "char gap_20[4];",
                                  "char journal[2];", "char gap_26[4];"])
        self.assertEqual(self.text.count("typedef struct PrxX {"), 1)
        self.assertNotIn("PryX", self.text)

    @unittest.skipUnless(shutil.which("c++"), "no C++ compiler")
    def test_the_compiler_agrees_with_the_layout(self):
        source = self.write("use.cpp", '#include "xstructs.h"\n'
                            'static_assert(offsetof(PrxX, journal) == 24 && sizeof(PrxX) == 30, "journal");\n')
        done = subprocess.run(["c++", "-std=c++20", "-fsyntax-only", "-I", self.dir.name, source],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)


class GenExtTransferOnlyFieldsTest(unittest.TestCase):
    """Bytes of the x struct that only a group's transfer callback fills are
    named in the x struct (no column moves them); they may not overlap a
    column, and only a group with a callback may have them."""

    def generate(self, listing):
        with tempfile.TemporaryDirectory() as d:
            def write(name, text):
                path = os.path.join(d, name)
                with open(path, "w") as f:
                    f.write(text)
                return path
            tables, _ = genext.parse_listing(write("extensions.txt", listing))
            genext.check(tables, genext.parse_catalogue(write("catalogue.txt", CATALOGUE)))
            genext.write_xstructs(tables, os.path.join(d, "xstructs.h"))
            with open(os.path.join(d, "xstructs.h")) as f:
                return f.read()

    def listing(self, xonly, transfer=" transfer XferPodety"):
        return ("table 1 podet.m xsize 40 base 100 keylen 14\n"
                "  group 2 podetx.m present always start 15 rowlen 60\n"
                "    col vat_code                4     0    15\n"
                "  group 3 podety.m present always start 15 rowlen 40" + transfer + "\n"
                "    col lines                   4    32    19 i\n"
                "    " + xonly + "\n"
                "end\n")

    def test_named_in_the_x_struct(self):
        text = self.generate(self.listing("xonly secret 6 20"))
        body = text[text.index("typedef struct PodetX {"):text.index("} PodetX;")]
        fields = [line.strip() for line in body.splitlines()[1:]]
        self.assertEqual(fields, ["char vat_code[4];", "char gap_4[16];", "char secret[6];", "char gap_26[6];",
                                  "int32_t lines;", "char gap_36[4];"])

    def test_refused_where_it_does_not_belong(self):
        cases = [
            ("over a column", self.listing("xonly secret 8 30"), "overlaps"),
            ("outside the x struct", self.listing("xonly secret 8 36"), "outside the x struct"),
            ("without a callback", self.listing("xonly secret 6 20", transfer=""), "transfer callback"),
        ]
        for name, listing, fault in cases:
            with self.subTest(name):
                with self.assertRaises(genext.ExtError) as raised:
                    self.generate(listing)
                self.assertIn(fault, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
