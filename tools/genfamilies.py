#!/usr/bin/env python3
"""Generate the per-table access families from their member table.

Usage: genfamilies.py [--out DIR] FAMILIES CATALOGUE EXTENSIONS

Reads tools/data/families.txt (FAMILIES), checks every family against the
catalogue (its number names that descriptor in that directory) and against the
extension definitions (a family selects every extension group exactly when
its table is kept in row-key form; an extension table it names is one of its
table's groups), and writes under DIR (default: the repository root):
  src/generated/gentables/families.h         the declarations, family by family
  src/generated/gentables/families_data.cpp  each function a call of the engine
                                             (src/gentables/families.cpp)
and the list of every function, for walks over all of them.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gencatalogue  # noqa: E402

SWITCHED = ["Delete", "Read", "Rewrite", "Write"]
ALL = ["Handle", "Delete", "FindKey", "Read", "Rewrite", "Unlock", "Write"]
VARIANTS = ("plain", "allext", "switched", "sqlrow")
STEM = re.compile(r"^[A-Z][A-Za-z0-9]*$")


class FamilyError(Exception):
    pass


class Family:
    def __init__(self, number, descriptor, dirkey, stem, ops, variant, ext, quartet, suffix, where):
        self.number, self.descriptor, self.dirkey, self.stem = number, descriptor, dirkey, stem
        self.ops, self.variant, self.ext, self.quartet = ops, variant, ext, quartet
        self.suffix, self.where = suffix, where

    def name(self, op):
        return self.stem + op + self.suffix


def parse(path, narratives=None):
    """The families; the narrative types of the lookups go to narratives."""
    families = []
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            where = "%s:%d" % (path, lineno)
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            w = line.split()
            if w[0] == "narrative":
                if len(w) != 2 or not re.match(r"^[0-9A-Z]{3}$", w[1]):
                    raise FamilyError("%s: narrative TYPE (three characters)" % where)
                if narratives is not None:
                    narratives.append(w[1])
                continue
            if len(w) < 6:
                raise FamilyError("%s: NUMBER DESCRIPTOR DIRKEY STEM OPERATIONS VARIANT" % where)
            number, descriptor, dirkey, stem, ops, variant = w[:6]
            rest = w[6:]
            if not STEM.match(stem):
                raise FamilyError("%s: stem %r" % (where, stem))
            ops = ALL if ops == "all" else ops.split(",")
            if any(op not in ALL for op in ops) or len(set(ops)) != len(ops):
                raise FamilyError("%s: operations: all, or some of %s" % (where, ", ".join(ALL)))
            if variant not in VARIANTS:
                raise FamilyError("%s: variant: one of %s" % (where, ", ".join(VARIANTS)))
            ext = quartet = None
            suffix = ""
            i = 0
            if variant == "switched":
                if not rest or not rest[0].isdigit():
                    raise FamilyError("%s: switched takes its extension table's number" % where)
                ext = int(rest[0])
                i = 1
            while i < len(rest):
                if rest[i] == "quartet" and i + 1 < len(rest) and rest[i + 1].isdigit():
                    quartet = int(rest[i + 1])
                elif rest[i] == "suffix" and i + 1 < len(rest):
                    suffix = rest[i + 1]
                else:
                    raise FamilyError("%s: unknown option %r" % (where, rest[i]))
                i += 2
            families.append(Family(int(number), descriptor, dirkey, stem, ops, variant, ext, quartet,
                                   suffix, where))
    return families


def extension_tables(path):
    """Table number -> (row-key form, [extension table numbers])."""
    tables = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for raw in f:
            w = raw.split("#", 1)[0].split()
            if not w:
                continue
            if w[0] == "table":
                current = int(w[1])
                tables[current] = (" rowkey " in " %s " % " ".join(w), [])
            elif w[0] == "group" and current is not None:
                tables[current][1].append(int(w[1]))
            elif w[0] == "end":
                current = None
    return tables


def check(families, catalogue, extensions):
    names = {}
    for f in families:
        if f.number >= len(catalogue):
            raise FamilyError("%s: table %d is not in the catalogue" % (f.where, f.number))
        desc, kind, key = catalogue[f.number][:3]
        if desc != f.descriptor or (key or "") != f.dirkey:
            raise FamilyError("%s: table %d is %s in %s in the catalogue" % (f.where, f.number, desc, key))
        rowkey, groups = extensions.get(f.number, (False, []))
        if (f.variant == "allext") != rowkey:
            raise FamilyError("%s: %s is %skept in row-key form: its variant is %s" % (
                f.where, f.descriptor, "" if rowkey else "not ", "allext" if rowkey else "not allext"))
        for e in (f.ext, f.quartet):
            if e is not None and e not in groups:
                raise FamilyError("%s: table %d is no extension table of %s" % (f.where, e, f.descriptor))
        for op in f.ops:
            n = f.name(op)
            if n in names:
                raise FamilyError("%s: %s already made at %s" % (f.where, n, names[n]))
            names[n] = f.where


def signature(f, op):
    """(declaration arguments, engine call arguments)."""
    extra = f.variant == "switched" and op in ("Delete", "Read", "Rewrite", "Write")
    if op == "Handle":
        return "int mode, int slot", "mode, slot"
    if op == "Delete":
        return ("int slot, const char *row_key", "slot, row_key") if extra else ("int slot", "slot")
    if op == "FindKey":
        return "char *key, int slot, char mode, int index", "key, slot, mode, index"
    if op == "Read":
        args = "void *record, int lock, int slot, char mode, int index, char *key"
        call = "record, lock, slot, mode, index, key"
        return (args + ", void *xstruct", call + ", xstruct") if extra else (args, call)
    if op == "Rewrite":
        return ("const void *record, int slot, const void *xstruct", "record, slot, xstruct") if extra \
            else ("const void *record, int slot", "record, slot")
    if op == "Unlock":
        return "int slot", "slot"
    return ("const void *record, int slot, int flag, const void *xstruct", "record, slot, flag, xstruct") \
        if extra else ("const void *record, int slot, int flag", "record, slot, flag")


QUARTET = [("DeleteX", "int slot, const char *row_key", "slot, row_key"),
           ("ReadX", "void *record, void *xstruct, int lock, int slot, char mode, int index, char *key",
            "record, xstruct, lock, slot, mode, index, key"),
           ("RewriteX", "const void *record, const void *xstruct, int slot", "record, xstruct, slot"),
           ("WriteX", "const void *record, const void *xstruct, int slot, int flag", "record, xstruct, slot, flag")]


def result(op):
    return "int"


def engine_call(f, op, call):
    if op == "Handle":
        return "FamilyHandle(%d, %s)" % (f.number, call)
    if op in ("Delete", "Read", "Rewrite", "Write") and f.variant == "switched":
        return "FamilySwitched%s(%d, %d, %s)" % (op, f.number, f.ext, call)
    if op in ("Read", "Rewrite", "Write") and f.variant == "sqlrow":
        return "FamilyRow%s(%d, &k%sRowLayout, %s)" % (op, f.number, f.stem, call)
    if op in ("Read", "Rewrite", "Write"):
        return "Family%s(%d, %d, %s)" % (op, f.number, 1 if f.variant == "allext" else 0, call)
    return "Family%s(%d, %s)" % (op, f.number, call)


def all_functions(families):
    """(name, family, operation, arguments, call) in declaration order."""
    out = []
    for f in families:
        for op in f.ops:
            args, call = signature(f, op)
            out.append((f.name(op), f, op, args, engine_call(f, op, call)))
        if f.quartet:
            for op, args, call in QUARTET:
                out.append((f.stem + op, f, op, args,
                            "FamilyExtension%s(%d, %d, %s)" % (op[:-1], f.number, f.quartet, call)))
    return out


def narrative_function(kind):
    return ("NarrativeCode%sRead" % kind,
            "void *record, int lock, int slot, char mode, int index, char *code")


def gen_header(families, sources, narratives=()):
    out = ["/* Generated by tools/genfamilies.py from %s. Do not edit: change the" % ", ".join(sources),
           " * member table and run the generator again.",
           " *",
           " * Per-table access functions, each bound to one table of the catalogue.",
           " * Every result but Handle's is 1 when the operation succeeded (status word",
           " * zero or more), else 0, the status word telling why. Handle(3, slot) is",
           " * the table's handle in that slot, opened when closed; any other mode",
           " * answers -1 and opens nothing. */",
           "#ifndef FAMILIES_H", "#define FAMILIES_H", "",
           "#ifdef __cplusplus", 'extern "C" {', "#endif", ""]
    current = None
    for name, f, op, args, _ in all_functions(families):
        if f is not current:
            notes = {"plain": "", "allext": "; Read, Rewrite and Write move every present extension group",
                     "switched": "; Delete, Read, Rewrite and Write move extension table %s while DA0789 "
                                 "is installed" % f.ext,
                     "sqlrow": "; Read, Rewrite and Write convert to and from the compact row (rowlayouts.h) "
                               "while the database keeps compact rows"}[f.variant]
            if f.quartet:
                notes += "; the X functions move extension table %d" % f.quartet
            out.append("%s/* %d \"%s\" (%s)%s. */" % ("" if current is None else "\n", f.number, f.descriptor,
                                                    f.dirkey, notes))
            current = f
        out.append("int %s(%s);" % (name, args))
    out += ["", "/* Narrative codes read as a table: lock, slot, mode and index are ignored;",
            " * -1 when the code is accepted, its description behind the code field of",
            " * the record (code 11 bytes, description 61); 0 and status -2 when not. */"]
    for kind in narratives:
        out.append("int %s(%s);" % narrative_function(kind))
    out += ["",
            "/* Every family with its functions, for walks over all of them: the",
            " * switched members in the *_switched slots, an operation the family",
            " * lacks NULL. */",
            "typedef struct FamilyTable {",
            "    int table;",
            "    const char *stem;",
            "    const char *suffix;",
            "    int (*handle)(int mode, int slot);",
            "    int (*erase)(int slot);",
            "    int (*find_key)(char *key, int slot, char mode, int index);",
            "    int (*read)(void *record, int lock, int slot, char mode, int index, char *key);",
            "    int (*rewrite)(const void *record, int slot);",
            "    int (*unlock)(int slot);",
            "    int (*write)(const void *record, int slot, int flag);",
            "    int (*erase_switched)(int slot, const char *row_key);",
            "    int (*read_switched)(void *record, int lock, int slot, char mode, int index, char *key,",
            "                         void *xstruct);",
            "    int (*rewrite_switched)(const void *record, int slot, const void *xstruct);",
            "    int (*write_switched)(const void *record, int slot, int flag, const void *xstruct);",
            "} FamilyTable;",
            "#define FAMILY_COUNT %d" % len(families),
            "#define FAMILY_FUNCTION_COUNT %d" % sum(len(f.ops) for f in families),
            "extern const FamilyTable family_tables[FAMILY_COUNT];", "",
            "#ifdef __cplusplus", "}", "#endif", "#endif", ""]
    return "\n".join(out)


def gen_data(families, sources, narratives=()):
    out = ["// Generated by tools/genfamilies.py from %s. Do not edit." % ", ".join(sources),
           '#include "families.h"', '#include "family.h"', '#include "rowlayouts.h"', "", 'extern "C" {', ""]
    functions = all_functions(families)
    for name, f, op, args, call in functions:
        out.append("int %s(%s) { return %s; }" % (name, args, call))
    out.append("")
    for kind in narratives:
        name, args = narrative_function(kind)
        out.append('int %s(%s) { return FamilyNarrativeRead("%s", record, lock, slot, mode, index, code); }'
                   % (name, args, kind))
    out += ["", "const FamilyTable family_tables[FAMILY_COUNT] = {"]
    slots = ["Handle", "Delete", "FindKey", "Read", "Rewrite", "Unlock", "Write"]
    for f in families:
        switched = f.variant == "switched"
        plain = [f.name(op) if op in f.ops and not (switched and op in SWITCHED) else "nullptr" for op in slots]
        extra = [f.name(op) if switched and op in f.ops else "nullptr" for op in SWITCHED]
        out.append('    {%d, "%s", "%s", %s},' % (f.number, f.stem, f.suffix, ", ".join(plain + extra)))
    out += ["};", "", "}", ""]
    return "\n".join(out)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    out_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args = list(argv)
    if len(args) >= 2 and args[0] == "--out":
        out_dir, args = args[1], args[2:]
    if len(args) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        narratives = []
        families = parse(args[0], narratives)
        check(families, gencatalogue.parse(args[1]), extension_tables(args[2]))
    except (FamilyError, OSError) as e:
        sys.stderr.write("genfamilies: %s\n" % e)
        return 1
    sources = [os.path.basename(args[0])]
    gen = os.path.join(out_dir, "src", "generated", "gentables")
    write(os.path.join(gen, "families.h"), gen_header(families, sources, narratives))
    write(os.path.join(gen, "families_data.cpp"), gen_data(families, sources, narratives))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
