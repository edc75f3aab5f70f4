#!/usr/bin/env python3
"""The key formatters of the dictionary: lengths checked against the parts and
against the dictionary's key of the table a formatter serves."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENDICT = os.path.join(ROOT, "tools", "gendict.py")

TABLE = """table t_code tcode.m
  dir     PRFILESDD
  reclen  20
  col code  text 10 0 T
  key 1 primary unique code
end
"""


class KeyFormatsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def run_gendict(self, text):
        path = os.path.join(self.dir.name, "t.dict")
        with open(path, "w") as f:
            f.write("module t\n" + TABLE + text)
        out = os.path.join(self.dir.name, "out")
        return subprocess.run([sys.executable, GENDICT, "--out", out, path], capture_output=True, text=True), out

    def test_a_formatter_is_generated_with_its_parts_and_length(self):
        run, out = self.run_gendict("keyformats u left\n  pair TcodeKey 4 6 = 10 on tcode.m 1\nend\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        header = open(os.path.join(out, "src/generated/gentables/keyformats.h")).read()
        for line in ("char part1[5];", "char part2[7];", "#define TCODEKEY_LEN 10",
                     "int TcodeKeyBuild(char *key, const void *parts);"):
            self.assertIn(line, header)
        data = open(os.path.join(out, "src/generated/gentables/keyformats_data.cpp")).read()
        self.assertIn("static_assert(TCODEKEY_LEN == 4 + 6", data)

    def test_a_length_that_is_not_the_sum_of_the_parts_is_refused(self):
        run, _ = self.run_gendict("keyformats u left\n  pair BadKey 4 6 = 11\nend\n")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("BadKey: the parts make 10 characters, not 11", run.stderr)

    def test_a_formatter_disagreeing_with_the_dictionarys_key_is_refused(self):
        run, _ = self.run_gendict("keyformats u left\n  pair TcodeKey 4 4 = 8 on tcode.m 1\nend\n")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("key 1 of tcode.m is 10 characters in the dictionary, not 8", run.stderr)

    def test_a_contract_key_longer_than_its_parts_is_refused(self):
        run, _ = self.run_gendict("contractkeys c\n  key RbXKey a/text/4 b/seq/6 = 12\nend\n")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("RbXKey: the parts make 10 characters, not 12", run.stderr)

    def test_a_formatter_following_an_unknown_one_is_refused(self):
        run, _ = self.run_gendict("keyformats u right\n  same AKey NoSuchKey\nend\n")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("no formatter NoSuchKey", run.stderr)


if __name__ == "__main__":
    unittest.main()
