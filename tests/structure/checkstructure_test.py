#!/usr/bin/env python3
"""The structure check on a small tree: it passes on a sound tree and names
the fault in each broken one."""
import os
import subprocess
import sys
import tempfile
import unittest

from tree_files import write_tree

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "tools", "checkstructure.py")

# Two libraries of the application: low and high, which builds on low; high
# links low, low calls high only through its own table of calls
# (lowupcalls.h), which high's registrar fills; high's services header holds
# nothing of high's own headers.
TABLE = ("#include \"rt.h\"\nstruct LowHighCalls { int (*Up)(void); };\n"
         "extern const LowHighCalls *low_high;\n")
SOUND = {
    "src/include/runtime/rt.h": "",
    "src/include/low/low.h": '#include "rt.h"\n',
    "src/include/low/low_services.h": '#include "low.h"\n',
    "src/include/low/lowupcalls.h": TABLE,
    "src/include/high/high.h": '#include "low.h"\n',
    "src/include/high/high_services.h": '#include "rt.h"\n',
    "src/low/a.cpp": '#include "low.h"\n#include "lowupcalls.h"\n',
    "src/high/b.cpp": '#include "high.h"\n#include "low.h"\n#include "rt.h"\n',
    "src/runtime/r.cpp": '#include "rt.h"\n',
}
MANIFEST = [
    "rt|runtime|src/include/runtime|-|||src/runtime/r.cpp",
    "low|base things|src/include/low|low_services.h|rt|high|src/low/a.cpp",
    "high|upper things|src/include/high|high_services.h|low,rt||src/high/b.cpp",
]


# Given as the check's build directory: each library's sources compiled into
# build/src/<name>/lib<name>.a, so that nm sees what they define and call.
BUILT = "<build>"


def build(root, manifest):
    for line in manifest:
        f = line.split("|")
        sources = [s for s in f[6].split(",") if s.endswith(".cpp")]
        out = os.path.join(root, "build", "src", f[0])
        os.makedirs(out, exist_ok=True)
        objects = []
        for s in sources:
            o = os.path.join(out, os.path.basename(s) + ".o")
            subprocess.run(["c++", "-c", "-x", "c++", os.path.join(root, s), "-o", o,
                            "-I", os.path.join(root, "src/include/low"), "-I", os.path.join(root, "src/include/high"),
                            "-I", os.path.join(root, "src/include/runtime")], check=True)
            objects.append(o)
        if objects:
            subprocess.run(["ar", "rcs", os.path.join(out, "lib%s.a" % f[0])] + objects, check=True)


def run(files, manifest, *args):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        m = os.path.join(root, "libraries.txt")
        with open(m, "w") as f:
            f.write("\n".join(manifest) + "\n")
        if BUILT in args:
            build(root, manifest)
            args = [os.path.join(root, "build") if a == BUILT else a for a in args]
        p = subprocess.run([sys.executable, CHECK, root, m] + list(args),
                           capture_output=True, text=True)
        return p.returncode, p.stdout


def changed(files=None, manifest=None):
    f = dict(SOUND)
    f.update(files or {})
    return f, [manifest.get(l.split("|")[0], l) for l in MANIFEST] if manifest else list(MANIFEST)


class CheckStructure(unittest.TestCase):
    def test_sound_tree_passes(self):
        self.assertEqual(run(SOUND, MANIFEST, "check"), (0, ""))

    def test_faults_are_named(self):
        cases = [
            ("include of a header of a library above it",
             changed({"src/low/a.cpp": '#include "high.h"\n'}),
             "src/low/a.cpp includes high.h of library high, which low does not depend on"),
            ("include of the services header of a library it calls through its table",
             changed({"src/low/a.cpp": '#include "lowupcalls.h"\n#include "high_services.h"\n'}),
             "src/low/a.cpp includes high_services.h of library high, which low does not depend on"),
            ("a header of the library including a header above it",
             changed({"src/include/low/low.h": '#include "high.h"\n'}),
             "src/include/low/low.h includes high.h of library high"),
            ("link cycle",
             changed(manifest={"low": "low|base things|src/include/low|low_services.h|rt,high||src/low/a.cpp"}),
             "libraries link in a cycle"),
            ("a library called through a table that does not build on its caller",
             changed(manifest={"low": "low|base things|src/include/low|low_services.h|rt|high,other|src/low/a.cpp",
                               "rt": "rt|runtime|src/include/runtime|-|||src/runtime/r.cpp\n"
                                     "other|side things||-|rt||src/other/c.cpp"},
                     files={"src/other/c.cpp": ""}),
             "low calls other through its table, which does not build on it: low links other instead"),
            ("source in no library",
             changed({"src/high/stray.cpp": ""}),
             "src/high/stray.cpp belongs to no library"),
            ("a library's source outside its folder",
             changed({"src/low/b2.cpp": ""},
                     manifest={"high": "high|upper things|src/include/high|high_services.h|low,rt||src/high/b.cpp,src/low/b2.cpp"}),
             "src/low/b2.cpp of high lives outside its folder src/high/"),
            ("include that no library holds",
             changed({"src/high/b.cpp": '#include "nowhere.h"\n'}),
             "src/high/b.cpp includes nowhere.h, which no library holds"),
        ]
        for name, (files, manifest), fault in cases:
            with self.subTest(name):
                rc, out = run(files, manifest, "check")
                self.assertEqual(rc, 1, out)
                self.assertIn(fault, out)

    def test_calls_above_go_through_the_callers_table(self):
        # low reaches high's Up() through its table; a direct call of a
        # function above fails, however it is declared. The archives are
        # built from the cases' sources.
        through_table = ('const LowHighCalls *low_high = nullptr;\n'
                         'int low_call() { return low_high && low_high->Up ? low_high->Up() : 0; }\n')
        direct = 'extern "C" int %s(void);\nint low_call() { return %s(); }\n'
        no_table = "low|base things|src/include/low|low_services.h|rt||src/low/a.cpp"
        cases = [
            ("a call through low's table", through_table, None, 0, ""),
            ("a direct call of a function the table names", direct % ("Up", "Up"), None, 1,
             "low calls Up of library high above it directly: call it through low's table "
             "(lowupcalls.h, filled by high's registrar in src/upcalls/) or move it down"),
            ("a direct call of a function the table does not name", direct % ("Inner", "Inner"), None, 1,
             "low calls Inner of library high above it directly"),
            ("a direct call above by a library without a table", direct % ("Up", "Up"), no_table, 1,
             "low calls Up of library high above it directly"),
        ]
        for name, body, low_line, want, fault in cases:
            with self.subTest(name):
                files = dict(SOUND)
                files["src/include/high/high_services.h"] = 'extern "C" int Up(void);\n'
                files["src/include/high/high.h"] = '#include "low.h"\nextern "C" int Inner(void);\n'
                files["src/low/a.cpp"] = '#include "low.h"\n#include "lowupcalls.h"\n' + body
                files["src/high/b.cpp"] = 'extern "C" int Up() { return 1; }\nextern "C" int Inner() { return 2; }\n'
                manifest = [low_line if low_line and l.startswith("low|") else l for l in MANIFEST]
                rc, out = run(files, manifest, "check", BUILT)
                self.assertEqual(rc, want, out)
                self.assertIn(fault, out)

    def test_services_header_includes_nothing_of_its_library_but_its_own_small_headers(self):
        small = "src/include/high/high_services_types.h"
        cases = [
            ("its library's full header", {"src/include/high/high_services.h": '#include "high.h"\n'}, 1,
             "src/include/high/high_services.h includes high.h, a header of library high (narrow services header"),
            ("a header of a library it links", {"src/include/high/high_services.h": '#include "low.h"\n'}, 1,
             "src/include/high/high_services.h includes low.h, a header of library low"),
            ("its own small header", {"src/include/high/high_services.h": '#include "high_services_types.h"\n',
                                      small: '#include "rt.h"\n#include "gen.h"\n'}, 0, ""),
            ("its own small header including the full header",
             {"src/include/high/high_services.h": '#include "high_services_types.h"\n',
              small: '#include "high.h"\n'}, 1,
             "src/include/high/high_services_types.h includes high.h, a header of library high"),
            ("the types low's table shares with it",
             {"src/include/high/high_services.h": '#include "lowshared.h"\n',
              "src/include/low/lowshared.h": "", "src/include/low/lowupcalls.h": '#include "lowshared.h"\n' + TABLE},
             0, ""),
            ("a small header of another name", {"src/include/high/high_services.h": '#include "hightypes.h"\n',
                                                "src/include/high/hightypes.h": ""}, 1,
             "includes hightypes.h, a header of library high"),
        ]
        for name, extra, want, fault in cases:
            with self.subTest(name):
                files, manifest = changed(dict(extra, **{"src/generated/include/gen.h": ""}))
                rc, out = run(files, manifest, "check")
                self.assertEqual(rc, want, out)
                self.assertIn(fault, out)

    def test_services_header_declares_only_what_a_library_below_calls(self):
        # low's table names high's Up(); what else high's services header
        # declares must be named by a table below too.
        up = 'extern "C" int Up(void);\n'
        twice = "static inline int Twice(int x) { return 2 * x; }\n"
        cases = [
            ("only what low calls", up, {}, "", 0, ""),
            ("a function nobody below calls", up + 'extern "C" int Spare(\n    int n);\n', {}, "", 1,
             "src/include/high/high_services.h declares Spare, which no call table below high names"),
            ("one in its own small header", '#include "high_services_more.h"\n' + up,
             {"src/include/high/high_services_more.h": '/* spare */\nextern "C" int Spare(int n);\n'}, "", 1,
             "src/include/high/high_services_more.h declares Spare, which no call table below high names"),
            ("an inline function low uses", up + twice, {}, "int low_twice() { return Twice(2); }\n", 0, ""),
            ("an inline function nobody below uses", up + twice, {}, "", 1,
             "src/include/high/high_services.h declares Twice"),
            ("types, constants and pointers to functions are no functions",
             up + "typedef int (*UpFn)(void);\nstruct UpPair { int (*get)(int); int n; };\n"
                  "enum { UP_MOST = 3 };\n#define UP_SIZE(n) ((n) + 1)\n// Spare(int) is gone\n", {}, "", 0, ""),
        ]
        for name, header, extra, use, want, fault in cases:
            with self.subTest(name):
                files = dict(SOUND, **extra)
                files["src/include/high/high_services.h"] = header
                files["src/low/a.cpp"] = '#include "low.h"\n#include "lowupcalls.h"\n' + use
                files["src/high/b.cpp"] = 'extern "C" int Up() { return 1; }\nextern "C" int Spare(int n) { return n; }\n'
                rc, out = run(files, MANIFEST, "check")
                self.assertEqual(rc, want, out)
                self.assertIn(fault, out)

    def test_docs_table_must_match(self):
        rc, table = run(SOUND, MANIFEST, "table")
        self.assertEqual(rc, 0)
        self.assertIn("| `low` | base things | `src/low/` (1) | "
                      "`src/include/low/low_services.h` | runtime | high |", table)
        # bottom up: high builds on low, though its name sorts first
        self.assertLess(table.index("`low`"), table.index("`high`"))
        doc = "# x\n<!-- libraries: begin -->\n%s<!-- libraries: end -->\n" % table
        stale = doc.replace("`src/low/` (1)", "`src/low/` (2)")
        for text, want in ((doc, 0), (stale, 1)):
            files = dict(SOUND)
            files["docs/architecture.md"] = text
            with self.subTest(want=want):
                self.assertEqual(run(files, MANIFEST, "docs", "docs/architecture.md")[0], want)

    def test_docs_pending_list_must_match_the_pending_files(self):
        files = dict(SOUND)
        files["src/low/low_pending.cpp"] = "int Later(int)\n{\n    return 0;\n}\nvoid Soon(void) { }\n"
        manifest = [l + ",src/low/low_pending.cpp" if l.startswith("low|") else l for l in MANIFEST]
        table = run(files, manifest, "table")[1]
        doc = ("<!-- libraries: begin -->\n%s<!-- libraries: end -->\nStill pending:\n\n"
               "| library | functions |\n|---|---|\n%s\n")
        cases = [("both listed", "| `low` | `Later`, `Soon` (when asked) |", 0, ""),
                 ("one missing", "| `low` | `Later` |", 1, "Soon is pending in low but not listed"),
                 ("one built already", "| `low` | `Later`, `Soon`, `Gone` |", 1,
                  "Gone is listed as pending in low but no pending file of low defines it")]
        for name, rows, want, fault in cases:
            with self.subTest(name):
                files["docs/architecture.md"] = doc % (table, rows)
                rc, out = run(files, manifest, "docs", "docs/architecture.md")
                self.assertEqual(rc, want, out)
                self.assertIn(fault, out)


if __name__ == "__main__":
    unittest.main()
