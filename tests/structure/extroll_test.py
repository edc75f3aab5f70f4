#!/usr/bin/env python3
"""An extension column whose name the base table also has is read from and
written to the base row ("rolled"); the runtime refuses a group whose rolled
columns are not its last ones, and that refusal ends every read of the base
table while the group is present. A base column added under a name an
extension of the same table already uses makes exactly that: this test
fails on it, naming the table, the extension and the columns."""
import glob
import os
import re
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The held-stock rows keep their own copy of the lot number (the runtime
# does not roll that group).
NOT_ROLLED = {"stquea.m"}


def tables(paths):
    found, current = {}, None
    for path in paths:
        with open(path) as f:
            for line in f:
                m = re.match(r"table (\S+) (\S+)", line)
                if m:
                    current = found.setdefault(m.group(2), {"title": "", "cols": [], "keys": set()})
                    continue
                if current is None:
                    continue
                m = re.match(r"\s+title\s+(.*)", line)
                if m:
                    current["title"] = m.group(1).strip()
                m = re.match(r"\s+col (\S+)", line)
                if m:
                    current["cols"].append(m.group(1))
                m = re.match(r"\s+key 1 primary \S+ (.*)", line)
                if m:
                    current["keys"].update(m.group(1).split())
    return found


def misplaced_rolls(found):
    """(base, extension, columns) for each group whose base-named columns are
    not a tail of its columns."""
    bad = []
    for name, ext in sorted(found.items()):
        m = re.match(r"Extension of (\S+)", ext["title"])
        if not m or m.group(1) not in found or name in NOT_ROLLED:
            continue
        base = set(found[m.group(1)]["cols"])
        cols = [c for c in ext["cols"] if c not in ext["keys"]]
        rolled = [c in base for c in cols]
        first = rolled.index(True) if True in rolled else len(rolled)
        if not all(rolled[first:]):
            bad.append((m.group(1), name, [c for c in cols if c in base]))
    return bad


class ExtensionRollTest(unittest.TestCase):
    def test_the_dictionary_has_no_misplaced_roll(self):
        paths = sorted(glob.glob(os.path.join(ROOT, "dict", "*.dict")))
        paths.append(os.path.join(ROOT, "src", "generated", "dict", "fx.dict"))
        self.assertEqual(misplaced_rolls(tables(paths)), [])

    def test_the_check_finds_a_base_column_named_like_an_extension_column(self):
        found = {
            "cust.m": {"title": "Customers", "cols": ["account", "warehouse"], "keys": {"account"}},
            "custx.m": {"title": "Extension of cust.m", "cols": ["key_text", "warehouse", "route"],
                        "keys": {"key_text"}},
            "custy.m": {"title": "Extension of cust.m", "cols": ["key_text", "flag", "warehouse"],
                        "keys": {"key_text"}},
        }
        self.assertEqual(misplaced_rolls(found), [("cust.m", "custx.m", ["warehouse"])])


if __name__ == "__main__":
    unittest.main()
