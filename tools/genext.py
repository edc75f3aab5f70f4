#!/usr/bin/env python3
"""Generate the extension definitions and the layouts of the extension files.

Usage: genext.py [--out DIR] tools/data/extensions.txt tools/data/catalogue.txt

Reads the extension listing (format in its header) and the table catalogue
(for the directory key of each extension file), checks every definition and
writes, under DIR (default: the repository root):
  src/generated/core/filex_defs.cpp   the definitions as data, with their presence tests
                           and record-defaults functions
  src/generated/include/xstructs.h
                           the x struct of each base table as a typed struct
                           (<Table>X), its columns by name at their x offsets
  src/generated/dict/fx.dict
                           dictionary source of the extension files, read by
                           the generators that read dict/*.dict
The outputs are committed; tools/regenerate.sh runs this and what reads fx.dict.
"""
import os
import re
import sys

NAME_MAX = 20


class ExtError(Exception):
    pass


class Column:
    def __init__(self, name, width, xoff, roff, store, where, unless=None):
        self.name, self.width, self.xoff, self.roff = name, width, xoff, roff
        self.store, self.where = store, where
        self.unless = unless          # presence expression that keeps the column out


class Group:
    def __init__(self, table, descriptor, present, start, rowlen, transfer, where):
        self.table, self.descriptor, self.present = table, descriptor, present
        self.start, self.rowlen, self.transfer, self.where = start, rowlen, transfer, where
        self.keytag = None            # letter after the padded base key in a shared file's rows
        self.defaults = None          # None, or list of (roffset, text or double)
        self.cols = []
        self.rowonly = []             # row bytes that only the transfer callback moves
        self.xonly = []               # x struct bytes that only the transfer callback fills


class Table:
    def __init__(self, number, descriptor, where):
        self.number, self.descriptor, self.where = number, descriptor, where
        self.xsize = self.base = self.keylen = None
        self.altbase = None           # (length, predicate)
        self.extkey = None
        self.rowkey = None            # (copy flag, builder or None)
        self.groups = []


def parse_int(text, where):
    try:
        return int(text)
    except ValueError:
        raise ExtError("%s: not a number: %r" % (where, text))


def options(words, where):
    opts = {}
    i = 0
    while i < len(words):
        key = words[i]
        if key in ("altbase", "rowkey"):
            if i + 2 >= len(words) + 0 and key == "altbase":
                raise ExtError("%s: altbase needs a length and a predicate" % where)
            opts[key] = (words[i + 1], words[i + 2]) if key == "altbase" else words[i + 1]
            i += 3 if key == "altbase" else 2
        else:
            if i + 1 >= len(words):
                raise ExtError("%s: %s without a value" % (where, key))
            opts[key] = words[i + 1]
            i += 2
    return opts


def parse_listing(path):
    tables, pending = [], {}
    cur = grp = None
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            where = "%s:%d" % (path, lineno)
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            head = words[0]
            if head == "elsewhere":
                pending.setdefault("\0elsewhere", set()).update(words[1:])
            elif head == "pending":
                if len(words) != 3:
                    raise ExtError("%s: expected: pending NAME GUARD" % where)
                pending[words[1]] = words[2]
            elif head == "table":
                if cur:
                    raise ExtError("%s: table %s not closed" % (where, cur.descriptor))
                cur = Table(parse_int(words[1], where), words[2], where)
                opts = options(words[3:], where)
                cur.xsize = parse_int(opts.pop("xsize", "x"), where)
                cur.base = parse_int(opts.pop("base", "x"), where)
                cur.keylen = parse_int(opts.pop("keylen", "x"), where)
                if "altbase" in opts:
                    length, pred = opts.pop("altbase")
                    cur.altbase = (parse_int(length, where), pred)
                cur.extkey = opts.pop("extkey", None)
                if "rowkey" in opts:
                    mode = opts.pop("rowkey")
                    if mode not in ("copy", "nocopy"):
                        raise ExtError("%s: rowkey copy or nocopy" % where)
                    keys = opts.pop("keys", "-")
                    cur.rowkey = (-1 if mode == "copy" else 0, None if keys == "-" else keys)
                if opts:
                    raise ExtError("%s: unknown options %s" % (where, sorted(opts)))
                grp = None
            elif head == "group":
                if not cur:
                    raise ExtError("%s: group outside a table" % where)
                opts = options(words[3:], where)
                grp = Group(parse_int(words[1], where), words[2], opts.pop("present", None),
                            parse_int(opts.pop("start", "x"), where),
                            parse_int(opts.pop("rowlen", "x"), where), opts.pop("transfer", None),
                            where)
                if not grp.present or (set(opts) - {"keytag"}):
                    raise ExtError("%s: group needs present, start, rowlen (and only transfer, keytag)" % where)
                tag = opts.pop("keytag", None)
                if tag is not None and (len(tag) != 1 or tag == " "):
                    raise ExtError("%s: keytag is one letter" % where)
                grp.keytag = tag
                cur.groups.append(grp)
            elif head in ("defaults", "default"):
                if not grp:
                    raise ExtError("%s: %s outside a group" % (where, head))
                if grp.defaults is None:
                    grp.defaults = []
                if head == "default":
                    m = re.match(r'default\s+(\d+)\s+"(.*)"$', line)
                    num = re.match(r'default\s+(\d+)\s+double\s+(-?[0-9.]+)$', line)
                    if num:
                        grp.defaults.append((int(num.group(1)), float(num.group(2))))
                    elif not m:
                        raise ExtError('%s: expected: default ROFFSET "TEXT" or default ROFFSET double N' % where)
                    else:
                        grp.defaults.append((int(m.group(1)), m.group(2)))
                elif words[1:] != ["zero"]:
                    raise ExtError("%s: expected: defaults zero" % where)
            elif head == "col":
                if not grp:
                    raise ExtError("%s: col outside a group" % where)
                unless = None
                if len(words) >= 7 and words[-2] == "unless":
                    unless = words[-1]
                    words = words[:-2]
                if len(words) not in (5, 6):
                    raise ExtError("%s: expected: col NAME WIDTH XOFFSET ROFFSET [STORE] [unless EXPR]" % where)
                grp.cols.append(Column(words[1], parse_int(words[2], where),
                                       parse_int(words[3], where), parse_int(words[4], where),
                                       words[5] if len(words) == 6 else "", where, unless))
            elif head == "rowonly":
                if not grp or not grp.transfer:
                    raise ExtError("%s: rowonly belongs to a group with a transfer callback" % where)
                if len(words) not in (4, 5):
                    raise ExtError("%s: expected: rowonly NAME WIDTH ROFFSET [STORE]" % where)
                grp.rowonly.append(Column(words[1], parse_int(words[2], where), 0,
                                          parse_int(words[3], where),
                                          words[4] if len(words) == 5 else "", where))
            elif head == "xonly":
                if not grp or not grp.transfer:
                    raise ExtError("%s: xonly belongs to a group with a transfer callback" % where)
                if len(words) != 4:
                    raise ExtError("%s: expected: xonly NAME WIDTH XOFFSET" % where)
                grp.xonly.append(Column(words[1], parse_int(words[2], where),
                                        parse_int(words[3], where), 0, "", where))
            elif head == "end":
                if not cur:
                    raise ExtError("%s: end outside a table" % where)
                tables.append(cur)
                cur = grp = None
            else:
                raise ExtError("%s: unknown line %r" % (where, head))
    if cur:
        raise ExtError("%s: not closed" % cur.where)
    return tables, pending


def parse_catalogue(path):
    """Table number -> (descriptor, directory key)."""
    entries = {}
    run = re.compile(r"^- (\d+)(?:-(\d+))? ([^:]+): (.*)$")
    with open(path, encoding="utf-8") as f:
        for raw in f:
            m = run.match(raw.strip())
            if not m:
                continue
            key = m.group(3).strip()
            key = "" if key.startswith("(") else key
            for item in m.group(4).split(","):
                item = item.strip()
                if not item:
                    continue
                num, desc = item.split()
                entries[int(num)] = (desc, key)
    return entries


def check_shared_files(tables):
    """An extension file that serves several base tables keeps their rows apart:
    by an extension-key function, or by a key tag on all but one of them."""
    users = {}
    for t in tables:
        for gi, g in enumerate(t.groups):
            if t.rowkey and gi == 0:
                continue
            if g.keytag and (t.extkey or t.keylen + 1 >= g.start):
                raise ExtError("%s: no room for the key tag before the columns" % g.where)
            users.setdefault(g.table, []).append((t, g))
    for number, uses in users.items():
        plain = [t.descriptor for t, g in uses if not t.extkey and not g.keytag]
        tags = [g.keytag for t, g in uses if g.keytag]
        if len(plain) > 1 or len(tags) != len(set(tags)):
            raise ExtError("%s: rows of %s would overwrite each other in %s" % (
                uses[-1][1].where, " and ".join(plain) or "two tables", uses[0][1].descriptor))


def check(tables, catalogue):
    check_shared_files(tables)
    seen = set()
    for t in tables:
        if t.number in seen:
            raise ExtError("%s: table %d defined twice" % (t.where, t.number))
        seen.add(t.number)
        if catalogue.get(t.number, (None,))[0] != t.descriptor:
            raise ExtError("%s: table %d is not %s in the catalogue" % (t.where, t.number, t.descriptor))
        if not 1 <= len(t.groups) <= 24:
            raise ExtError("%s: 1 to 24 groups" % t.where)
        xbytes = {}
        for gi, g in enumerate(t.groups):
            if catalogue.get(g.table, (None,))[0] != g.descriptor:
                raise ExtError("%s: table %d is not %s in the catalogue" % (g.where, g.table, g.descriptor))
            names = set()
            rowbytes = set()
            for c in g.cols:
                # The table layer keeps the first NAME_MAX characters of a name.
                if c.name[:NAME_MAX] in names:
                    raise ExtError("%s: column name %s twice" % (c.where, c.name))
                names.add(c.name[:NAME_MAX])
                if c.width < 1 or c.xoff < 0 or c.xoff + c.width > t.xsize:
                    raise ExtError("%s: %s lies outside the x struct" % (c.where, c.name))
                if c.roff < g.start and not (gi == 0 and t.rowkey) and g.start != 0:
                    raise ExtError("%s: %s lies in the key bytes" % (c.where, c.name))
                if c.roff + c.width > g.rowlen:
                    raise ExtError("%s: %s lies outside the row" % (c.where, c.name))
                span = set(range(c.roff, c.roff + c.width))
                if span & rowbytes:
                    raise ExtError("%s: %s overlaps another column of its row" % (c.where, c.name))
                rowbytes |= span
                for b in range(c.xoff, c.xoff + c.width):
                    owner = xbytes.get(b)
                    # Columns of one name in two files may share their bytes;
                    # a group reading later supplies them.
                    if owner and owner != c.name and not (t.rowkey and owner == "country_code"):
                        raise ExtError("%s: %s overlaps %s in the x struct" % (c.where, c.name, owner))
                    xbytes[b] = c.name
            for c in g.xonly:
                if c.width < 1 or c.xoff < 0 or c.xoff + c.width > t.xsize:
                    raise ExtError("%s: %s lies outside the x struct" % (c.where, c.name))
                for b in range(c.xoff, c.xoff + c.width):
                    if xbytes.get(b):
                        raise ExtError("%s: %s overlaps %s in the x struct" % (c.where, c.name, xbytes[b]))
                    xbytes[b] = c.name
            for c in g.rowonly:
                span = set(range(c.roff, c.roff + c.width))
                if c.roff < g.start or c.roff + c.width > g.rowlen or span & rowbytes:
                    raise ExtError("%s: %s lies outside its row's free bytes" % (c.where, c.name))
                rowbytes |= span


# ---- presence tests ----

def predicate_call(term, pending):
    m = re.match(r"^(\w+)(?:\((\w+)\))?$", term)
    if not m:
        raise ExtError("bad predicate %r" % term)
    name, arg = m.group(1), m.group(2)
    if name == "IsDaSwitchOn":
        return 'IsDaSwitchOn("%s", 0)' % arg
    if name == "IsSysKeyYes":
        return 'IsSysKeyYes("%s", "00")' % arg
    if name in pending:
        name = "standin_" + name
    if arg:
        return '%s("%s")' % (name, arg)
    return "%s()" % name


def presence_code(expr, pending):
    alts = []
    for alt in expr.split("|"):
        terms = [predicate_call(t, pending) for t in alt.split("&")]
        alts.append(" && ".join(terms) if len(terms) > 1 else terms[0])
    if len(alts) == 1 and "&&" not in alts[0]:
        return alts[0]
    return " || ".join("(%s)" % a if "&&" in a else a for a in alts)


def guard_code(guard):
    if guard == "always":
        return "true"
    out = []
    for term in guard.split("|"):
        kind, _, value = term.partition(":")
        if kind == "sw":
            out.append('IsDaSwitchOn("%s", 0)' % value)
        elif kind == "yes":
            out.append('IsSysKeyYes("%s", "00")' % value)
        else:
            raise ExtError("bad guard term %r" % term)
    return " || ".join(out)


def c_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def write_defs(tables, pending, path):
    lines = []
    w = lines.append
    w("// Generated by tools/genext.py from tools/data/extensions.txt; do not edit.")
    w("// The extension definitions: per base table its extension files, when each")
    w("// is present, and the place of every column in the x struct and the row.")
    w("#include <cstdlib>")
    w("#include <cstring>")
    w("")
    w('#include "filex.h"')
    w('#include "korel.h"')
    w('#include "predicates.h"')
    w('#include "syskeys.h"')
    w('#include "dbihdr.h"')
    w('#include "coreupcalls.h"')
    w("")
    w("// The audit tables' key builders and row movers and the predicates of the")
    w("// libraries above core, through the tables they register.")
    w("using namespace core_up;")
    w("")
    w("namespace {")
    w("")
    standins = sorted(n for n in pending if not n.startswith("\0"))
    if standins:
        w("[[noreturn]] void unavailable(const char *name)")
        w("{")
        w('    aborterr((std::string(name) + " is not available in this build").c_str());')
        w("    std::abort();")
        w("}")
        w("")
    for name in standins:
        w("int standin_%s()" % name)
        w("{")
        w("    if (!(%s)) return 0;" % guard_code(pending[name]))
        w('    unavailable("%s");' % name)
        w("}")
        w("")
    for t in tables:
        for gi, g in enumerate(t.groups):
            if g.present != "always":
                w("int present_%d_%d() { return %s; }" % (t.number, gi, presence_code(g.present, pending)))
            if g.defaults is not None:
                w("void defaults_%d_%d(char *row)" % (t.number, gi))
                w("{")
                if not g.defaults:
                    w("    (void)row;   // the row stays zero bytes")
                for roff, value in g.defaults:
                    if isinstance(value, float):
                        w("    const double value_%d = %r;" % (roff, value))
                        w("    std::memcpy(row + %d, &value_%d, sizeof(double));" % (roff, roff))
                    else:
                        w("    std::memcpy(row + %d, %s, %d);" % (roff, c_string(value), len(value) + 1))
                w("}")
        if t.altbase:
            w("int altbase_%d() { return %s; }" % (t.number, predicate_call(t.altbase[1], pending)))
        unless = {}
        for g in t.groups:
            for c in g.cols:
                if c.unless and c.unless not in unless:
                    unless[c.unless] = "unless_%d_%d" % (t.number, len(unless))
                    w("int %s() { return %s; }" % (unless[c.unless], presence_code(c.unless, pending)))
        w("")
        w("const FXColumnDef cols_%d[] = {" % t.number)
        for g in t.groups:
            for c in g.cols:
                w('    {"%s", %d, %d, %d, %s},' % (c.name, c.width, c.xoff, c.roff,
                                                  unless[c.unless] if c.unless else "nullptr"))
        if not any(g.cols for g in t.groups):
            w('    {"", 0, 0, 0, nullptr},')
        w("};")
        w("const FXGroupDef groups_%d[] = {" % t.number)
        first = 0
        for gi, g in enumerate(t.groups):
            pres = "nullptr" if g.present == "always" else "present_%d_%d" % (t.number, gi)
            dfl = "defaults_%d_%d" % (t.number, gi) if g.defaults is not None else "nullptr"
            tag = "'%s'" % g.keytag if g.keytag else "0"
            w("    {%d, %s, %s, %s, %d, %d, %s},   // %s" % (g.table, pres, dfl, g.transfer or "nullptr",
                                                         first, len(g.cols), tag, g.descriptor))
            first += len(g.cols)
        w("};")
        w("")
    w("const FXTableDef definitions[] = {")
    for t in sorted(tables, key=lambda t: t.number):
        alt = ("altbase_%d, %d" % (t.number, t.altbase[0])) if t.altbase else "nullptr, 0"
        rk = t.rowkey or (0, None)
        w("    {%d, %d, %d, %s, %d, %d, %s, %s, %d, groups_%d, cols_%d},   // %s" % (
            t.number, t.xsize, t.base, alt, 1 if t.rowkey else 0, rk[0], rk[1] or "nullptr",
            t.extkey or "nullptr", len(t.groups), t.number, t.number, t.descriptor))
    w("};")
    w("")
    w("} // namespace")
    w("")
    w('extern "C" const FXTableDef *FXDefinitionOf(int file)')
    w("{")
    w("    int low = 0, high = (int)(sizeof definitions / sizeof definitions[0]) - 1;")
    w("    while (low <= high) {")
    w("        int mid = (low + high) / 2;")
    w("        if (definitions[mid].table == file) return &definitions[mid];")
    w("        if (definitions[mid].table < file) low = mid + 1;")
    w("        else high = mid - 1;")
    w("    }")
    w("    return nullptr;")
    w("}")
    w("")
    w('extern "C" const FXTableDef *FXDefinitions(int *count)')
    w("{")
    w("    *count = (int)(sizeof definitions / sizeof definitions[0]);")
    w("    return definitions;")
    w("}")
    text = "\n".join(lines) + "\n"
    text = text.replace('#include <cstring>\n', '#include <cstring>\n#include <string>\n', 1)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


# ---- typed x structs ----

def x_struct_name(t):
    stem = t.descriptor.split(".")[0]
    return stem[:1].upper() + stem[1:] + "X"


def x_field(c):
    """(C declaration, size check) of a column in the x struct."""
    name = member_name(c)
    m = re.match(r"^([dti])(\d+)$", c.store)
    if m:
        kind, n = m.group(1), int(m.group(2))
        size = c.width // n
        if kind == "d":
            return "double %s[%d];" % (name, n)
        if kind == "i":
            return "int32_t %s[%d];" % (name, n)
        return "char %s[%d][%d];" % (name, n, size)
    if c.store == "i":
        return "int32_t %s;" % name
    if c.store == "" and c.width == 8:
        return "double %s;" % name
    return "char %s[%d];" % (name, c.width)


def member_name(c):
    """A column's name as a C member: the dictionary's word form."""
    return dict_name(c.name)


def x_columns(t):
    """The table's columns once each (a column of one name in two files shares its bytes), by x offset."""
    seen = {}
    for g in t.groups:
        for c in g.cols + g.xonly:
            seen.setdefault(c.name, c)
    return sorted(seen.values(), key=lambda c: c.xoff)


def write_xstructs(tables, path):
    out = ["/* Generated by tools/genext.py from tools/data/extensions.txt; do not edit.",
           " * The x struct of each base table with extension files: its columns by",
           " * name at the places the extension definitions give them. */",
           "#ifndef XSTRUCTS_H", "#define XSTRUCTS_H", "",
           "#include <stddef.h>", "#include <stdint.h>", ""]
    emitted = set()
    for t in sorted(tables, key=lambda t: t.number):
        name = x_struct_name(t)
        if t.rowkey:
            # The stored row is the table's own record; the in-memory record
            # of one without a key builder is that row with the extension
            # columns after it, one struct per descriptor (a descriptor in
            # two directories shares the layout).
            if t.rowkey[1] or t.xsize <= t.base or name in emitted:
                continue
            out.append("/* Table %d \"%s\": the stored row, then its extension columns */" % (t.number, t.descriptor))
        else:
            out.append("/* Table %d \"%s\" */" % (t.number, t.descriptor))
        emitted.add(name)
        out.append("#define %s_SIZE %d" % (t.descriptor.split(".")[0].upper() + "_X", t.xsize))
        out.append("#pragma pack(push, 1)")
        out.append("typedef struct %s {" % name)
        at = 0
        cols = x_columns(t)
        for c in cols:
            if c.xoff < at:
                raise ExtError("%s: %s overlaps the column before it in the x struct" % (t.where, c.name))
            if c.xoff > at:
                out.append("    char gap_%d[%d];" % (at, c.xoff - at))
            out.append("    " + x_field(c))
            at = c.xoff + c.width
        if at < t.xsize:
            out.append("    char gap_%d[%d];" % (at, t.xsize - at))
        out.append("} %s;" % name)
        out.append("#pragma pack(pop)")
        out.append("#ifdef __cplusplus")
        out.append('static_assert(sizeof(%s) == %d, "%s size");' % (name, t.xsize, name))
        for c in cols:
            out.append('static_assert(offsetof(%s, %s) == %d, "%s.%s");' % (name, member_name(c), c.xoff, name, member_name(c)))
        out.append("#else")
        out.append('_Static_assert(sizeof(%s) == %d, "%s size");' % (name, t.xsize, name))
        out.append("#endif")
        out.append("")
    out.append("#endif")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


# ---- layouts of the extension files ----

def dict_columns(c):
    """(name, type, width, offset, T|U) entries of the dictionary for a column."""
    store = c.store
    m = re.match(r"^([dti])(\d+)$", store)
    if m:
        kind, n = m.group(1), int(m.group(2))
        if c.width % n:
            raise ExtError("%s: %s does not split into %d parts" % (c.where, c.name, n))
        size = c.width // n
        out = []
        for i in range(n):
            name = "%s_%d" % (dict_name(c.name)[:NAME_MAX - 3], i + 1)
            out.append(entry(name, kind, size, c.roff + i * size, c))
        return out
    return [entry(dict_name(c.name), store or "", c.width, c.roff, c)]


def dict_name(name):
    """A column name as the dictionary takes it: a word of at most NAME_MAX characters."""
    return re.sub(r"\W", "_", name).rstrip("_")[:NAME_MAX]


def entry(name, kind, size, offset, c):
    if kind == "d" or (kind == "" and size == 8):
        if size != 8:
            raise ExtError("%s: a double takes 8 bytes" % c.where)
        return (name, "double", 8, offset, "U")
    if kind == "i":
        if size != 4:
            raise ExtError("%s: an integer takes 4 bytes" % c.where)
        return (name, "int", 4, offset, "U")
    if size == 1:
        return (name, "text", 1, offset, "U")
    return (name, "text", size - 1, offset, "T")


def tagged(tables, number):
    """Whether some base table keeps tagged rows in extension file number."""
    return any(g.keytag for t in tables for g in t.groups if g.table == number)


def row_key_layout(t, g, catalogue):
    """Dictionary source of a row-key table's disk row: the key text its key
    builder writes at the row's start, or, without a builder, the columns that
    lie in the key's characters; then the columns of its first group."""
    if not g.cols:
        raise ExtError("%s: a row-key table whose layout no other dictionary file gives "
                       "needs its columns" % t.where)
    lines = ["table %s %s" % (("row_" + t.descriptor.split(".")[0])[:NAME_MAX], t.descriptor),
             "  title   Rows of %s as stored" % t.descriptor]
    key = catalogue[t.number][1]
    if key:
        lines.append("  dir     %s" % key)
    lines += ["  type    S", "  kind    1", "  reclen  %d" % g.rowlen]
    cols = sorted(g.cols + g.rowonly, key=lambda c: c.roff)
    if t.rowkey[1]:
        if cols[0].roff <= t.keylen:
            raise ExtError("%s: the key text of %s runs into its columns" % (t.where, t.descriptor))
        lines.append("  col %-20s text    %-3d %-5d %s" % ("key_text", t.keylen, 0, "T"))
        keyparts = ["key_text"]
    else:
        keyparts = [dict_columns(c)[0][0] for c in cols if c.roff <= t.keylen]
    for c in cols:
        for (cname, ctype, cw, coff, ct) in dict_columns(c):
            lines.append("  col %-20s %-7s %-3d %-5d %s" % (cname, ctype, cw, coff, ct))
    lines += ["  key 1 primary unique %s" % " ".join(keyparts), "end", ""]
    return lines


def write_dict(tables, catalogue, elsewhere, path):
    lines = ["# Extension files: further columns of base tables, one row per base row",
             "# under the base row's key text.",
             "# Generated by tools/genext.py from tools/data/extensions.txt; do not edit.",
             "module fx", ""]
    done = set()
    for t in sorted(tables, key=lambda t: t.number):
        for gi, g in enumerate(t.groups):
            # One layout per descriptor: a table in two directories shares it.
            if g.descriptor in done or g.descriptor in elsewhere:
                continue
            done.add(g.descriptor)
            if t.rowkey and gi == 0:
                lines.extend(row_key_layout(t, g, catalogue))
                continue
            stem = g.descriptor.split(".")[0]
            name = ("x_" + stem)[:NAME_MAX]
            lines.append("table %s %s" % (name, g.descriptor))
            lines.append("  title   Extension of %s" % t.descriptor)
            key = catalogue[g.table][1]
            if key:
                lines.append("  dir     %s" % key)
            lines.append("  type    S")
            lines.append("  kind    1")
            lines.append("  reclen  %d" % g.rowlen)
            keyparts = []
            if g.start > 0:
                keylen = t.keylen + (1 if tagged(tables, g.table) else 0)
                term = "T" if g.start >= keylen + 1 else "U"
                if keylen > g.start:
                    raise ExtError("%s: key text longer than the key bytes" % g.where)
                lines.append("  col %-20s text    %-3d %-5d %s" % ("key_text", keylen, 0, term))
                keyparts = ["key_text"]
            for c in sorted(g.cols + g.rowonly, key=lambda c: c.roff):
                for (cname, ctype, cw, coff, ct) in dict_columns(c):
                    lines.append("  col %-20s %-7s %-3d %-5d %s" % (cname, ctype, cw, coff, ct))
            if not keyparts:
                keyparts = [dict_columns(g.cols[0])[0][0]]
            lines.append("  key 1 primary unique %s" % " ".join(keyparts))
            lines.append("end")
            lines.append("")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main(argv):
    out = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args = list(argv[1:])
    if len(args) >= 2 and args[0] == "--out":
        out = args[1]
        args = args[2:]
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    try:
        tables, pending = parse_listing(args[0])
        elsewhere = pending.pop("\0elsewhere", set())
        catalogue = parse_catalogue(args[1])
        check(tables, catalogue)
        write_defs(tables, pending, os.path.join(out, "src", "generated", "core", "filex_defs.cpp"))
        write_xstructs(tables, os.path.join(out, "src", "generated", "include", "xstructs.h"))
        write_dict(tables, catalogue, elsewhere, os.path.join(out, "src", "generated", "dict", "fx.dict"))
    except ExtError as e:
        sys.stderr.write("genext: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
