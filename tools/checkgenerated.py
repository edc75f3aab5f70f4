#!/usr/bin/env python3
"""Run every generator in order, into a scratch tree or into the source tree.

Usage: checkgenerated.py [--write] ROOT

Without --write, fails (exit 1, one line per file) when a committed generated
file differs from what its generator makes of today's inputs, when a generator
fails, or when src/generated holds a file that no generator makes. With
--write, regenerates every file under ROOT/src/generated in place.
"""
import filecmp
import glob
import os
import subprocess
import sys
import tempfile


def dict_sources(root, out):
    """The dictionary source by file name: dict/*.dict and the fx.dict genext
    has just written under out, which the later generators must read."""
    made = os.path.join(out, "src", "generated", "dict", "fx.dict")
    return sorted(glob.glob(os.path.join(root, "dict", "*.dict")) + [made], key=os.path.basename)


def generators(root, out):
    """(command, the files it writes, as paths or patterns relative to the
    tree), in the order they must run: genext writes fx.dict for the rest."""
    dicts = dict_sources(root, out)
    data = os.path.join(root, "tools", "data")
    tool = lambda name: [sys.executable, os.path.join(root, "tools", name)]
    gen = "src/generated"
    return [
        (tool("genext.py") + ["--out", out, os.path.join(data, "extensions.txt"),
                              os.path.join(data, "catalogue.txt")],
         [gen + "/core/filex_defs.cpp", gen + "/include/xstructs.h", gen + "/dict/fx.dict"]),
        (tool("gendict.py") + ["--out", out] + dicts,
         [gen + "/schema/dict_data.cpp", gen + "/schema/schema.sql",
          gen + "/include/*recs.h", gen + "/include/recnames.h", gen + "/gentables/keyformats*",
          gen + "/gentables/contractkeys*"]),
        (tool("genfamilies.py") + ["--out", out, os.path.join(data, "families.txt"),
                                   os.path.join(data, "catalogue.txt"), os.path.join(data, "extensions.txt")],
         [gen + "/gentables/families.h", gen + "/gentables/families_data.cpp"]),
        (tool("genkinds.py") + ["--out", out, os.path.join(data, "kinds.txt"),
                                os.path.join(data, "catalogue.txt")] + dicts,
         [gen + "/include/recordkinds.h", gen + "/tax/recordkinds_data.cpp"]),
        (tool("genrowlayouts.py") + ["--out", out, os.path.join(data, "rowlayouts.txt")],
         [gen + "/gentables/rowlayouts.h", gen + "/gentables/rowlayouts_data.cpp"]),
        (tool("gencatalogue.py") + [os.path.join(data, "catalogue.txt"),
                                    os.path.join(out, gen, "core", "filedef_data.cpp"),
                                    os.path.join(out, gen, "include", "tables.h")] + dicts,
         [gen + "/core/filedef_data.cpp", gen + "/include/tables.h"]),
        (tool("genpredicates.py") + [os.path.join(data, "predicates.txt"),
                                     os.path.join(out, gen, "core", "using_data.cpp"),
                                     os.path.join(out, gen, "include", "predicates.h")],
         [gen + "/core/using_data.cpp", gen + "/include/predicates.h"]),
    ]


def write(root):
    """Runs every generator into the tree itself; the first failure ends it."""
    for cmd, _ in generators(root, root):
        if subprocess.run(cmd).returncode != 0:
            print("%s failed" % os.path.basename(cmd[1]), file=sys.stderr)
            return 1
    return 0


def main(argv):
    args = argv[1:]
    writing = args[:1] == ["--write"]
    if writing:
        args = args[1:]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = os.path.abspath(args[0])
    if writing:
        return write(root)
    faults = []
    covered = set()
    with tempfile.TemporaryDirectory() as out:
        for d in ("core", "include", "schema"):
            os.makedirs(os.path.join(out, "src", "generated", d), exist_ok=True)
        for cmd, outputs in generators(root, out):
            run = subprocess.run(cmd, capture_output=True, text=True)
            if run.returncode != 0:
                faults.append("%s failed: %s" % (os.path.basename(cmd[1]), run.stderr.strip()))
                continue
            for pattern in outputs:
                made = sorted(glob.glob(os.path.join(out, pattern)))
                if not made:
                    faults.append("%s made no %s" % (os.path.basename(cmd[1]), pattern))
                for m in made:
                    rel = os.path.relpath(m, out)
                    covered.add(rel)
                    mine = os.path.join(root, rel)
                    if not os.path.exists(mine):
                        faults.append("%s is not committed" % rel)
                    elif not filecmp.cmp(m, mine, shallow=False):
                        faults.append("%s differs from what %s makes: run tools/regenerate.sh and commit the result"
                                      % (rel, os.path.basename(cmd[1])))
    for dirpath, _, names in os.walk(os.path.join(root, "src", "generated")):
        for n in names:
            rel = os.path.relpath(os.path.join(dirpath, n), root)
            if rel not in covered and n != "README.md":
                faults.append("%s is in the generated tree but no generator makes it" % rel)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
