#!/usr/bin/env python3
"""The extension generator's typed x structs on a small listing: every column
by name at its x offset, gaps kept, a column of one name in two files once;
the compiler checks the layout the header asserts."""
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


if __name__ == "__main__":
    unittest.main()
