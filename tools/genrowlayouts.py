#!/usr/bin/env python3
"""Generate the compact row layouts of wide records, their summary rows and
their access functions from their list.

Usage: genrowlayouts.py [--out DIR] ROWLAYOUTS

Reads tools/data/rowlayouts.txt and checks every layout: segments lie inside
the record and the row, do not overlap in either, and the row's segments
follow one another from byte 0 to the row size (a summary row's may leave
gaps). Every access family names a layout of the list, and its functions'
operations and options are known. Writes under DIR (default: the repository
root):
  src/generated/gentables/rowlayouts.h         the layouts' names and sizes,
                                               the access functions
  src/generated/gentables/rowlayouts_data.cpp  their segments, the functions
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gendict  # noqa: E402

TYPES = {"block": "ROW_BLOCK", "text": "ROW_TEXT", "char": "ROW_CHAR", "double": "ROW_DOUBLE",
         "int32": "ROW_INT32"}
FIXED = {"char": 1, "double": 8, "int32": 4}
NAME = re.compile(r"^[A-Z][A-Za-z0-9]*$")


class LayoutError(Exception):
    pass


class Layout(tuple):
    """(name, record, row, [(row_off, rec_off, entries, size, type)], where);
    summary: a summary row, whose segments may leave gaps."""
    summary = False


class Access:
    """A family of access functions: its layout, tables, extension bytes,
    summary kind and functions [(name, operation, argument, options, where)]."""

    def __init__(self, stem, opts, where):
        self.stem, self.where, self.functions = stem, where, []
        self.layout = opts.get("layout")
        self.table = opts.get("table")
        self.refund = opts.get("refund", "0")
        self.journal = opts.get("journal", "0")
        self.ext = opts.get("ext")
        self.summary = opts.get("summary", "none")


OPERATIONS = {"read": "WIDE_READ", "write": "WIDE_WRITE", "rewrite": "WIDE_REWRITE", "next": "WIDE_NEXT",
              "nextof": "WIDE_NEXT"}
SUMMARIES = {"none": "WIDE_NO_SUMMARY", "sales": "WIDE_SALES_SUMMARY", "purchase": "WIDE_PURCHASE_SUMMARY"}
ACCESS_WORDS = ("layout", "table", "refund", "journal", "ext", "summary")
SELECTION = re.compile(r"^sel=(-[0-9]+|[0-9]+(,[0-9]+)*)$")


def parse_access(w, where):
    if len(w) % 2 != 0 or not NAME.match(w[1]):
        raise LayoutError("%s: access STEM layout NAME table T [refund T journal T] ext BYTES [summary KIND]" % where)
    opts = {}
    for key, value in zip(w[2::2], w[3::2]):
        if key not in ACCESS_WORDS or key in opts:
            raise LayoutError("%s: access: unknown or repeated %r" % (where, key))
        if key not in ("layout", "summary") and not value.isdigit():
            raise LayoutError("%s: access: %s is a number" % (where, key))
        opts[key] = value
    for needed in ("layout", "table", "ext"):
        if needed not in opts:
            raise LayoutError("%s: access: %s missing" % (where, needed))
    if ("refund" in opts) != ("journal" in opts):
        raise LayoutError("%s: access: refund and journal go together" % where)
    if opts.get("summary", "none") not in SUMMARIES:
        raise LayoutError("%s: access: summary is sales or purchase" % where)
    return Access(w[1], opts, where)


def parse_function(family, w, where):
    name, op, rest = w[0], w[1] if len(w) > 1 else "", w[2:]
    if not NAME.match(name) or op not in OPERATIONS:
        raise LayoutError("%s: NAME read L|write F|rewrite|next|nextof [OPTION...]" % where)
    argument = None
    if op in ("read", "write"):
        if not rest or rest[0] not in ({"read": "DNPFL", "write": "01"}[op]) or len(rest[0]) != 1:
            raise LayoutError("%s: %s takes %s" % (where, op, "a letter D N P F L" if op == "read" else "flag 0 or 1"))
        argument, rest = rest[0], rest[1:]
    options = {}
    for o in rest:
        if o in ("idx", "ext", "refund", "summary") or SELECTION.match(o):
            key = o.split("=")[0]
            if key in options:
                raise LayoutError("%s: %s repeated" % (where, key))
            options[key] = o
        else:
            raise LayoutError("%s: unknown option %r" % (where, o))
    allowed = {"read": {"idx", "ext", "refund", "sel"}, "write": {"ext", "refund", "sel", "summary"},
               "rewrite": {"ext", "refund", "sel", "summary"}, "next": {"refund"}, "nextof": set()}[op]
    for key in options:
        if key not in allowed:
            raise LayoutError("%s: %s does not take %s" % (where, op, key))
    if "refund" in options and family.refund == "0":
        raise LayoutError("%s: refund in a family without the sales choice" % where)
    if "summary" in options and family.summary == "none":
        raise LayoutError("%s: summary in a family that keeps none" % where)
    family.functions.append((name, op, argument, options, where))


def parse(path, accesses=None):
    """The layouts; the access families are added to accesses."""
    layouts = []
    family = None
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            where = "%s:%d" % (path, lineno)
            w = raw.split("#", 1)[0].split()
            if not w:
                continue
            if w[0] in ("layout", "summary"):
                if (len(w) != 6 or not NAME.match(w[1]) or w[2] != "record" or w[4] != "row"
                        or not w[3].isdigit() or not w[5].isdigit()):
                    raise LayoutError("%s: %s NAME record BYTES row BYTES" % (where, w[0]))
                layout = Layout((w[1], int(w[3]), int(w[5]), [], where))
                layout.summary = w[0] == "summary"
                layouts.append(layout)
                family = None
                continue
            if w[0] == "access":
                family = parse_access(w, where)
                if accesses is not None:
                    accesses.append(family)
                continue
            if family is not None:
                parse_function(family, w, where)
                continue
            if not layouts or len(w) != 5 or not all(x.isdigit() for x in w[:4]) or w[4] not in TYPES:
                raise LayoutError("%s: ROW_OFFSET RECORD_OFFSET ENTRIES ELEMENT_BYTES TYPE" % where)
            seg = tuple(int(x) for x in w[:4]) + (w[4],)
            if seg[4] in FIXED and seg[3] != FIXED[seg[4]]:
                raise LayoutError("%s: a %s takes %d bytes" % (where, seg[4], FIXED[seg[4]]))
            if seg[2] < 1 or seg[3] < 1:
                raise LayoutError("%s: entries and element bytes are at least 1" % where)
            layouts[-1][3].append(seg)
    return layouts


def check_overlap(spans, what, name, where):
    spans = sorted(spans)
    for (a0, a1), (b0, _) in zip(spans, spans[1:]):
        if b0 < a1:
            raise LayoutError("%s: %s: %s segments overlap at %d" % (where, name, what, b0))


def check(layouts, accesses=()):
    for layout in layouts:
        name, record, row, segs, where = layout
        at = 0
        for row_off, rec_off, entries, size, _ in segs:
            span = entries * size
            if layout.summary:
                if row_off + span > row:
                    raise LayoutError("%s: %s: segment at row offset %d passes the row" % (where, name, row_off))
            elif row_off != at:
                raise LayoutError("%s: %s: row segment at %d, expected %d" % (where, name, row_off, at))
            at += span
            if rec_off + span > record:
                raise LayoutError("%s: %s: segment at record offset %d passes the record" % (where, name, rec_off))
        if not layout.summary and at != row:
            raise LayoutError("%s: %s: the row's segments end at %d, the row at %d" % (where, name, at, row))
        check_overlap([(s[1], s[1] + s[2] * s[3]) for s in segs], "record", name, where)
        check_overlap([(s[0], s[0] + s[2] * s[3]) for s in segs], "row", name, where)
    compact = {l[0] for l in layouts if not l.summary}
    names = set()
    for family in accesses:
        if family.layout not in compact:
            raise LayoutError("%s: %s: no compact layout %s" % (family.where, family.stem, family.layout))
        for fn in family.functions:
            if fn[0] in names:
                raise LayoutError("%s: %s defined twice" % (fn[4], fn[0]))
            names.add(fn[0])


def header(layouts, accesses, source):
    lines = ["/* Generated by tools/genrowlayouts.py from %s; do not edit." % source,
             " * Compact stored rows of wide records, their summary rows and their access\n * functions (see rowconvert.h and ansisql.h). */",
             "#ifndef ROWLAYOUTS_H", "#define ROWLAYOUTS_H", "", "#include \"rowconvert.h\"", "",
             "#ifdef __cplusplus", "extern \"C\" {", "#endif", ""]
    for layout in layouts:
        name, record, row = layout[:3]
        up = name.upper()
        if not layout.summary:
            lines.append("#define %s_RECORD_SIZE %d" % (up, record))
        lines += ["#define %s_ROW_SIZE %d" % (up, row), "extern const RowLayout k%s;" % layout_symbol(layout), ""]
    for family in accesses:
        lines.append("/* %s */" % family_comment(family))
        lines += ["%s;" % signature(fn) for fn in family.functions]
        lines.append("")
    lines += ["#ifdef __cplusplus", "}", "#endif", "", "#endif", ""]
    return "\n".join(lines)


def layout_symbol(layout):
    return "%sLayout" % layout[0] if layout.summary else "%sRowLayout" % layout[0]


def family_comment(family):
    tables = "table %s" % family.table
    if family.refund != "0":
        tables = "table %s, refunds %s, journal %s" % (family.table, family.refund, family.journal)
    return "%s: %s rows of %s, extension part %s bytes%s" % (
        family.stem, family.layout, tables, family.ext,
        "" if family.summary == "none" else ", %s summary rows" % family.summary)


def parameters(fn):
    name, op, _, options, _ = fn
    if op == "read":
        p = ["int handle", "char *key"] + (["int index"] if "idx" in options else []) + ["int lock", "void *record"]
        p += ["void *ext"] if "ext" in options else []
    elif op in ("write", "rewrite"):
        p = ["int handle", "const void *record"] + (["const void *ext"] if "ext" in options else [])
    elif op == "next":
        p = ["char *key", "void *record", "void *ext"]
    else:
        p = ["int table", "char *key", "void *record", "void *ext"]
    return p + (["int refund"] if "refund" in options else [])


def signature(fn):
    return "int %s(%s)" % (fn[0], ", ".join(parameters(fn)))


def call_data(family, fn, declared):
    name, op, argument, options, _ = fn
    mode = "'%s'" % argument if op == "read" else "0"
    flag = argument if op == "write" else "0"
    sel = options.get("sel", "sel=")[4:]
    leave_out = sel[1:] if sel.startswith("-") else "0"
    only = "kOnly%s" % sel.replace(",", "_") if sel and not sel.startswith("-") else "nullptr"
    lines = []
    if only != "nullptr" and only not in declared:
        declared.add(only)
        lines.append("static const int %s[] = {%s, 0};" % (only, ", ".join(sel.split(","))))
    lines.append("static const WideCall k%sCall = {&k%sFamily, %s, %s, %s, %s, %s, %d, %d};" % (
        name, family.stem, OPERATIONS[op], mode, flag, leave_out, only, 1 if "summary" in options else 0,
        1 if "refund" in options else 0))
    return lines


def body(fn):
    name, op, _, options, _ = fn
    ext = "ext" if "ext" in options or op in ("next", "nextof") else "nullptr"
    refund = "refund" if "refund" in options else "0"
    if op == "read":
        index = "index" if "idx" in options else "1"
        return "WideRead(&k%sCall, handle, key, %s, lock, record, %s, %s)" % (name, index, ext, refund)
    if op in ("write", "rewrite"):
        return "WideStore(&k%sCall, handle, record, %s, %s)" % (name, ext, refund)
    table = "table" if op == "nextof" else "0"
    return "WideNext(&k%sCall, %s, key, record, ext, %s)" % (name, table, refund)


def data(layouts, accesses, source):
    lines = ["// Generated by tools/genrowlayouts.py from %s; do not edit." % source,
             '#include "rowlayouts.h"', ""]
    declared = set()
    for layout in layouts:
        name, record, row, segs, _ = layout
        lines.append("static const RowSegment k%sSegments[] = {" % name)
        for row_off, rec_off, entries, size, kind in segs:
            lines.append("    {%d, %d, %d, %d, %s}," % (row_off, rec_off, entries, size, TYPES[kind]))
        lines += ["};", "const RowLayout k%s = {%d, %d, k%sSegments, %d};" % (
            layout_symbol(layout), record, row, name, len(segs)), ""]
    for family in accesses:
        lines.append("static const WideFamily k%sFamily = {&k%sRowLayout, %s, %s, %s, %s, %s};" % (
            family.stem, family.layout, family.table, family.refund, family.journal, family.ext,
            SUMMARIES[family.summary]))
        for fn in family.functions:
            lines += call_data(family, fn, declared)
        lines.append("")
    if accesses:
        lines += ['extern "C" {', ""]
        for family in accesses:
            for fn in family.functions:
                lines += ["%s" % signature(fn), "{", "    return %s;" % body(fn), "}", ""]
        lines += ['} // extern "C"', ""]
    return "\n".join(lines)


def main(argv):
    args = argv[1:]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if args[:1] == ["--out"]:
        out, args = args[1], args[2:]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        accesses = []
        layouts = parse(args[0], accesses)
        check(layouts, accesses)
    except LayoutError as e:
        print("genrowlayouts: %s" % e, file=sys.stderr)
        return 1
    source = "tools/data/" + os.path.basename(args[0])
    gen = os.path.join(out, "src", "generated", "gentables")
    gendict.write(os.path.join(gen, "rowlayouts.h"), header(layouts, accesses, source))
    gendict.write(os.path.join(gen, "rowlayouts_data.cpp"), data(layouts, accesses, source))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
