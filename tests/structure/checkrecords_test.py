#!/usr/bin/env python3
"""The record check on a small tree: a literal or named offset into a record,
a key's part read at a literal place and a key built by hand with printf
widths fail, naming file and line; the
typed forms pass; the allow-list lets a foreign layout through and goes stale
with it."""
import os
import subprocess
import sys
import tempfile
import unittest

from tree_files import write_tree

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "tools", "checkrecords.py")

TYPED = """#include "corerecs.h"
void f(SysdirRec &rec, const char *name, int row, char *line)
{
    char key[SYSDIR_KEY1_LEN + 1];
    SysdirRecKey1(key, name);
    fieldtext::pad(rec.key_value, name, sizeof rec.key_value - 1);
    show(row + 10, rec.key_value);       // a screen row, not a record
    const int rows = count + 12;
    char text[40];
    std::snprintf(text, sizeof text, "%-10.10s|", name);   // a message, not a key
    std::snprintf(key, sizeof key, "%.3s", name);
    // rec + 12 in a comment, "row + 84" in a string
    put(line + 24, kHeadBytes + 256, BUF_SIZE + 10);
}
"""


def run(files, *args):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        p = subprocess.run([sys.executable, CHECK, root] + list(args), capture_output=True, text=True)
        return p.returncode, p.stdout


def with_line(text, line):
    """TYPED with one line added before its last (the closing brace, line 14)."""
    return text.replace("\n}\n", "\n" + line + "\n}\n")


class CheckRecords(unittest.TestCase):
    def test_typed_forms_pass(self):
        self.assertEqual(run({"src/lib/a.cpp": TYPED}), (0, ""))

    def test_faults_are_named(self):
        at = "src/lib/a.cpp:14: "
        cases = [
            ("offset into a record", "    copy(value, rec + 12, 84);", at + "literal offset 12 into rec"),
            ("offset into a row member", "    x = trimmed(b.row + 34, 3);", at + "literal offset 34 into row"),
            ("offset into a buffer's data", "    x = atoi(sysbuf.data() + 530);", at + "literal offset 530 into sysbuf"),
            ("offset behind a cast", "    p = (char *)&rec + 12;", at + "literal offset 12 into rec"),
            ("address of an indexed byte", "    p = &record[84];", at + "literal offset 84 into record"),
            ("snprintf key", '    std::snprintf(key, sizeof key, "%-10.10s%-4.4s", a, b);',
             at + "key key built by hand"),
            ("sprintf into a named key", '    sprintf(order_key, "%8.8s", a);', at + "key order_key built by hand"),
            ("key over two lines", '    std::snprintf(keybuf, sizeof keybuf,\n        "%-*.*s", 6, 6, a);',
             at + "key keybuf built by hand"),
            ("record field padded", '    std::snprintf(rec.description, sizeof rec.description, "%-30.30s", a);',
             at + "field rec.description padded by hand"),
            ("named offset into a row", "    constexpr size_t kGroupAt = 21; x = trimmed(row.data() + kGroupAt, 10);",
             at + "named offset kGroupAt (21)"),
            ("named offset indexed", "    constexpr size_t kCodeLen = 3, kKindAt = 32; c = expense[kKindAt];",
             at + "named offset kKindAt (32)"),
            ("place handed to a helper", "    static const int kTypeAt = 5; c = *row.at(kTypeAt);",
             at + "named offset kTypeAt (5)"),
            ("number named otherwise added to a record", "    constexpr int kHeadLen = 40; copy(v, rec + kHeadLen, 8);",
             at + "named offset kHeadLen (40)"),
        ]
        for name, line, fault in cases:
            with self.subTest(name):
                rc, out = run({"src/lib/a.cpp": with_line(TYPED, line)})
                self.assertEqual(rc, 1, out)
                self.assertIn(fault, out)
                self.assertEqual(len(out.splitlines()), 1, out)

    def test_key_split_by_hand(self):
        at = "src/lib/a.cpp:14: "
        cases = [
            ("part after the key's start", "    copy(currency, key + 16, 3);", "key key split at 16"),
            ("part of a record's key text", "    s = std::string(row.key_text + 10, 5);", "key row.key_text split at 10"),
            ("part of a member's key", '    std::snprintf(c, sizeof c, "%.3s", e.key + 16);', "key e.key split at 16"),
            ("part through a pointer", "    copy(p, disc->key + 5, 8);", "key disc->key split at 5"),
            ("part of a key's data", "    std::memcpy(row.line, key.data() + 6, 22);", "key key split at 6"),
            ("part of a key named in camel case", "    s = orderKey.substr(10);", "key orderKey split at 10"),
            ("substring with a width", "    r = batch_key.substr(14, 10);", "key batch_key split at 14"),
            ("first character skipped", "    read_line(r->exception_key + 1, line);", "key r->exception_key split at 1"),
            ("address of a key's byte", "    p = &key_text[12];", "key key_text split at 12"),
        ]
        for name, line, fault in cases:
            with self.subTest(name):
                rc, out = run({"src/lib/a.cpp": with_line(TYPED, line)})
                self.assertEqual(rc, 1, out)
                self.assertIn(at + fault, out)
                self.assertEqual(len(out.splitlines()), 1, out)

    def test_key_lengths_presses_and_results_pass(self):
        lines = [
            "    char k[kStockKey + 1], b[sizeof row.key + 1]; int n = key_len + 1, w = keylen + 2;",
            "    long next = std::atol(key) + 1; size_t len = std::strlen(line_key) + 1;",
            "    const std::string head = key.substr(0, 6); bool ok = key && key[0] && key[10] > '0';",
            "    int key = getkey(0); if (key + 1 > 3) return;",
            "    double d = key_value + 1.5;",
        ]
        for line in lines:
            with self.subTest(line):
                self.assertEqual(run({"src/lib/a.cpp": with_line(TYPED, line)}), (0, ""))

    def test_key_is_a_number_only_after_its_declaration(self):
        line = ("    copy(a, key + 4, 20);\n"
                "    { const int key = getkey(0); show(key + 1); }")
        rc, out = run({"src/lib/a.cpp": with_line(TYPED, line)})
        self.assertEqual(rc, 1, out)
        self.assertEqual(out.splitlines(), ["src/lib/a.cpp:14: key key split at 4 by hand: use the key's generated splitter"])

    def test_named_numbers_that_are_no_offsets_pass(self):
        line = ("    constexpr int kSlots = 10, kRows = 40; constexpr size_t kKeyAt = 0;\n"
                "    char rowbuf[kRows]; for (int i = 0; i < kSlots; ++i) show(count + kRows, rec + kKeyAt);")
        self.assertEqual(run({"src/lib/a.cpp": with_line(TYPED, line)}), (0, ""))

    def test_runtime_and_generated_are_exempt(self):
        bad = with_line(TYPED, "    copy(value, rec + 12, 84);")
        self.assertEqual(run({"src/runtime/a.cpp": bad, "src/generated/b.cpp": bad}), (0, ""))

    def test_allow_list(self):
        bad = {"src/lib/a.cpp": with_line(TYPED, "    put(outbuf + 40, amount);")}
        allow = "tools/data/checkrecords_allow.txt"
        cases = [
            ("allowed line passes", "src/lib/a.cpp | outbuf \\+ 40 | transfer-file line\n", 0, ""),
            ("other file does not allow it", "src/lib/b.cpp | outbuf \\+ 40 | transfer-file line\n", 1,
             "src/lib/a.cpp:14: literal offset 40 into outbuf"),
            ("stale entry fails", "src/lib/a.cpp | outbuf \\+ 40 | line\nsrc/lib/a.cpp | gone | old\n", 1,
             "matches no hit: remove it"),
        ]
        for name, entries, want, fault in cases:
            with self.subTest(name):
                rc, out = run(dict(bad, **{allow: "# path | pattern | reason\n" + entries}))
                self.assertEqual(rc, want, out)
                self.assertIn(fault, out)

    def test_report_lists_every_hit_and_passes(self):
        files = {"src/lib/a.cpp": with_line(TYPED, '    copy(v, rec + 12, 84);\n    sprintf(key, "%4.4s", a);'),
                 "tools/data/checkrecords_allow.txt": "src/lib/a.cpp | rec \\+ 12 | test\n"}
        rc, out = run(files, "--report")
        self.assertEqual(rc, 0)
        self.assertEqual(sorted(out.splitlines()), [
            "src/lib/a.cpp:14: literal offset 12 into rec: use the record type's field (allowed)",
            "src/lib/a.cpp:15: key key built by hand: use the table's generated key builder"])


if __name__ == "__main__":
    unittest.main()
