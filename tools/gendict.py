#!/usr/bin/env python3
"""Generate record structs, layout tables and SQL DDL from the dictionary source.

Usage: gendict.py [--out DIR] dict/*.dict

Writes, under DIR (default: the repository root, found from this script):
  src/generated/include/<module>recs.h   packed record structs with size/offset checks
  src/generated/include/recnames.h       the record type of every table, declared
                                         by name (for parameters of one known record)
  src/generated/schema/dict_data.cpp    RtTableLayout arrays, the application schema
  src/generated/schema/schema.sql       SQL DDL, for people writing SQL by hand
  src/generated/gentables/keyformats.h, keyformats_data.cpp
                                         the key build and split formatters of
                                         the "keyformats" stanzas (tools/keyformats.py)

The outputs are committed; run this by hand after editing a .dict file.
See docs/storage.md for the source format.
"""
import os
import re
import sys

import keyformats

NAME_MAX = 20
MAX_KEY_PARTS = 8
TYPE_LETTERS = "SUTGA"

# Dictionary type codes by the aliases the source may use.
TYPE_ALIASES = {
    "text": 1, "yn": 2, "long": 3, "numtext": 4, "double": 5, "money": 6,
    "daynum": 7, "datedigits": 8, "time": 9, "timetext": 10, "seconds": 11,
    "qtyunit": 12, "yesno": 50, "short": 51, "int": 52, "date": 53,
    "minutes": 58, "timemin": 59, "number": 60,
}
INT32_TYPES = {3, 7, 9, 11, 52, 58, 59}
INT16_TYPES = {51}
DOUBLE_TYPES = {5, 6, 12, 60}


class DictError(Exception):
    pass


class Column:
    def __init__(self, name, type_code, width, offset, terminated, where):
        self.name, self.type, self.width = name, type_code, width
        self.offset, self.terminated, self.where = offset, terminated, where

    @property
    def is_binary(self):
        return self.type in INT32_TYPES | INT16_TYPES | DOUBLE_TYPES

    @property
    def size(self):
        """Bytes the column occupies in the record."""
        return self.width + (1 if self.terminated else 0)

    def c_decl(self):
        if self.type in DOUBLE_TYPES:
            return "double %s;" % self.name
        if self.type in INT32_TYPES:
            return "int32_t %s;" % self.name
        if self.type in INT16_TYPES:
            return "int16_t %s;" % self.name
        return "char %s[%d];" % (self.name, self.size)

    def sql_type(self):
        if self.type in DOUBLE_TYPES:
            return "REAL"
        if self.is_binary:
            return "INTEGER"
        return "TEXT"


class Key:
    def __init__(self, number, primary, dups, parts, where):
        self.number, self.primary, self.dups = number, primary, dups
        self.parts, self.where = parts, where


class Table:
    def __init__(self, name, descriptor, module, where):
        self.name, self.descriptor, self.module, self.where = name, descriptor, module, where
        self.title = ""
        self.dir = ""
        self.master = False           # kept in the master data path
        self.by_name = False          # opened by its file name, never by a table number
        self.memory_only = False      # a record struct with no table of its own
        self.type_letter = "S"
        self.kind = 1
        self.reclen = None
        self.rec = None
        self.cols = []
        self.keys = []

    @property
    def struct_name(self):
        if self.rec:
            return self.rec
        base = self.descriptor.split(".")[0]
        return base[:1].upper() + base[1:] + "Rec"

    @property
    def macro(self):
        return self.descriptor.replace(".", "_").upper()


def parse_int(text, what, where):
    try:
        return int(text, 10)
    except ValueError:
        raise DictError("%s: %s is not a number: %r" % (where, what, text))


def parse_file(path, formats=None, contract=None):
    """The file's tables; its keyformats stanzas are added to formats, its
    contractkeys stanzas to contract (extractors, builders)."""
    module = os.path.splitext(os.path.basename(path))[0]
    tables = []
    cur = None
    stanza = None        # (head words, where, lines) of an open keyformats stanza
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            where = "%s:%d" % (path, lineno)
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            head = words[0]
            if stanza is not None:
                if head == "end":
                    try:
                        if stanza[0][0] == "contractkeys":
                            extractors, builders = keyformats.parse_contract_stanza(stanza[0], stanza[2], stanza[1])
                            if contract is not None:
                                contract[0].extend(extractors)
                                contract[1].extend(builders)
                        else:
                            found = keyformats.parse_stanza(stanza[0], stanza[2], stanza[1])
                            if formats is not None:
                                formats.extend(found)
                    except keyformats.FormatError as e:
                        raise DictError(str(e))
                    stanza = None
                else:
                    stanza[2].append((words, where))
                continue
            if head in ("keyformats", "contractkeys"):
                if cur:
                    raise DictError("%s: keyformats inside a table" % where)
                stanza = (words, where, [])
                continue
            if head == "module":
                if cur:
                    raise DictError("%s: module inside a table" % where)
                module = words[1]
            elif head == "table":
                if cur:
                    raise DictError("%s: table %s not closed with end" % (where, cur.name))
                if len(words) != 3:
                    raise DictError("%s: expected: table <name> <descriptor>" % where)
                cur = Table(words[1], words[2], module, where)
            elif head == "record":
                if cur:
                    raise DictError("%s: table %s not closed with end" % (where, cur.name))
                if len(words) != 2:
                    raise DictError("%s: expected: record <StructName>" % where)
                cur = Table(words[1], "", module, where)
                cur.rec = words[1]
                cur.memory_only = True
            elif cur is None:
                raise DictError("%s: %r outside a table" % (where, head))
            elif head == "title":
                cur.title = line[len("title"):].strip()
            elif head == "dir":
                cur.dir = words[1] if len(words) > 1 else ""
            elif head == "master":
                cur.master = True
            elif head == "byname":
                cur.by_name = True
            elif head == "type":
                cur.type_letter = words[1]
            elif head == "kind":
                cur.kind = parse_int(words[1], "kind", where)
            elif head == "reclen":
                cur.reclen = parse_int(words[1], "reclen", where)
            elif head == "rec":
                cur.rec = words[1]
            elif head == "col":
                if len(words) != 6:
                    raise DictError("%s: expected: col <name> <type> <width> <offset> <T|U>" % where)
                _, name, typ, width, offset, term = words
                if typ in TYPE_ALIASES:
                    code = TYPE_ALIASES[typ]
                else:
                    code = parse_int(typ, "type", where)
                if term not in ("T", "U"):
                    raise DictError("%s: terminated flag must be T or U" % where)
                cur.cols.append(Column(name, code, parse_int(width, "width", where),
                                       parse_int(offset, "offset", where), term == "T", where))
            elif head == "key":
                if len(words) < 3:
                    raise DictError("%s: expected: key <n> primary|dups|unique ... <parts>" % where)
                number = parse_int(words[1], "key number", where)
                flags, parts = [], []
                for w in words[2:]:
                    (flags if w in ("primary", "unique", "dups") else parts).append(w)
                if "dups" in flags and "unique" in flags:
                    raise DictError("%s: key both unique and dups" % where)
                cur.keys.append(Key(number, "primary" in flags, "dups" in flags, parts, where))
            elif head == "end":
                tables.append(cur)
                cur = None
            else:
                raise DictError("%s: unknown word %r" % (where, head))
    if cur:
        raise DictError("%s: table %s not closed with end" % (path, cur.name))
    if stanza is not None:
        raise DictError("%s: keyformats not closed with end" % stanza[1])
    return tables


IDENT = re.compile(r"^[a-z][a-z0-9_]*$")
DESCRIPTOR = re.compile(r"^[a-z][a-z0-9_]*(\.[a-z])?$")
SYSKEY = re.compile(r"^[A-Z][A-Z0-9_]*$")


STRUCT = re.compile(r"^[A-Z][A-Za-z0-9_]*$")


def check_columns(t):
    w = t.where
    if not t.reclen or t.reclen <= 0:
        raise DictError("%s: reclen missing" % w)
    if not t.cols:
        raise DictError("%s: table without columns" % w)
    names = set()
    for c in t.cols:
        if not IDENT.match(c.name) or len(c.name) > NAME_MAX:
            raise DictError("%s: column name %r: lower case, up to %d characters" % (c.where, c.name, NAME_MAX))
        if c.name in names:
            raise DictError("%s: column %s twice" % (c.where, c.name))
        names.add(c.name)
        if c.width <= 0 or c.offset < 0:
            raise DictError("%s: column %s: bad width or offset" % (c.where, c.name))
        if c.type in DOUBLE_TYPES and (c.width != 8 or c.terminated):
            raise DictError("%s: column %s: a double is 8 bytes, unterminated" % (c.where, c.name))
        if c.type in INT32_TYPES and (c.width != 4 or c.terminated):
            raise DictError("%s: column %s: a 32-bit integer is 4 bytes, unterminated" % (c.where, c.name))
        if c.type in INT16_TYPES and (c.width != 2 or c.terminated):
            raise DictError("%s: column %s: a 16-bit integer is 2 bytes, unterminated" % (c.where, c.name))
        if c.offset + c.size > t.reclen:
            raise DictError("%s: column %s (offset %d, %d bytes) runs past the record length %d"
                            % (c.where, c.name, c.offset, c.size, t.reclen))
    spans = sorted(t.cols, key=lambda c: c.offset)
    for a, b in zip(spans, spans[1:]):
        if a.offset + a.size > b.offset:
            raise DictError("%s: column %s overlaps column %s" % (b.where, a.name, b.name))
    return names


def check_record(t):
    """A record struct only: the program's in-memory form of a row whose
    stored layout differs (a table kept in row-key form)."""
    if not STRUCT.match(t.name):
        raise DictError("%s: record name %r must be a struct name" % (t.where, t.name))
    if t.keys or t.dir or t.master:
        raise DictError("%s: a record has no keys and no directory" % t.where)
    check_columns(t)


def check_table(t):
    if t.memory_only:
        check_record(t)
        return
    w = t.where
    if t.master and t.dir:
        raise DictError("%s: a table of the master data path has no dir" % w)
    if not IDENT.match(t.name) or len(t.name) > NAME_MAX:
        raise DictError("%s: table name %r: lower case, up to %d characters" % (w, t.name, NAME_MAX))
    if not DESCRIPTOR.match(t.descriptor) or len(t.descriptor) > NAME_MAX:
        raise DictError("%s: descriptor %r must look like name.m or name" % (w, t.descriptor))
    if t.type_letter not in TYPE_LETTERS or len(t.type_letter) != 1:
        raise DictError("%s: type letter must be one of %s" % (w, TYPE_LETTERS))
    if t.dir and (not SYSKEY.match(t.dir) or len(t.dir) > 11):
        raise DictError("%s: dir must be a system key name" % w)
    if len(t.title) > 60:
        raise DictError("%s: title longer than 60 characters" % w)
    names = check_columns(t)
    if not t.keys:
        raise DictError("%s: table without keys" % w)
    numbers = [k.number for k in t.keys]
    if numbers != list(range(1, len(t.keys) + 1)):
        raise DictError("%s: keys must be numbered 1, 2, ... in order" % w)
    if sum(1 for k in t.keys if k.primary) > 1:
        raise DictError("%s: more than one primary key" % w)
    for k in t.keys:
        if k.primary and k.dups:
            raise DictError("%s: a primary key cannot allow duplicates" % k.where)
        if not k.parts or len(k.parts) > MAX_KEY_PARTS:
            raise DictError("%s: a key has 1 to %d parts" % (k.where, MAX_KEY_PARTS))
        for p in k.parts:
            if p not in names:
                raise DictError("%s: key part %s is not a column" % (k.where, p))


def check_all(tables):
    seen_names, seen_desc, seen_structs = {}, {}, {}
    for t in tables:
        check_table(t)
        if t.struct_name in seen_structs:
            raise DictError("%s: struct %s already defined at %s" % (t.where, t.struct_name, seen_structs[t.struct_name]))
        seen_structs[t.struct_name] = t.where
        if t.memory_only:
            continue
        if t.name in seen_names:
            raise DictError("%s: table %s already defined at %s" % (t.where, t.name, seen_names[t.name]))
        if t.descriptor in seen_desc:
            raise DictError("%s: descriptor %s already used at %s" % (t.where, t.descriptor, seen_desc[t.descriptor]))
        seen_names[t.name] = t.where
        seen_desc[t.descriptor] = t.where


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def gen_header(module, tables, sources):
    guard = "%sRECS_H" % module.upper()
    out = []
    out.append("/* Generated by tools/gendict.py from %s. Do not edit: change the\n"
               " * dictionary source and run the generator again. */" % ", ".join(sources))
    out.append("#ifndef %s\n#define %s\n" % (guard, guard))
    out.append("#include <stddef.h>\n#include <stdint.h>\n")
    for t in tables:
        if t.memory_only:
            out.append("/* %s: %s */" % (t.name, t.title))
        else:
            out.append("/* %s \"%s\": %s */" % (t.name, t.descriptor, t.title))
            out.append("#define %s_RECLEN %d" % (t.macro, t.reclen))
        out.append("#pragma pack(push, 1)")
        out.append("typedef struct %s {" % t.struct_name)
        pos, nfill = 0, 0
        for c in sorted(t.cols, key=lambda c: c.offset):
            if c.offset > pos:
                nfill += 1
                out.append("    char filler_%d[%d];" % (nfill, c.offset - pos))
            out.append("    %s" % c.c_decl())
            pos = c.offset + c.size
        if pos < t.reclen:
            nfill += 1
            out.append("    char filler_%d[%d];" % (nfill, t.reclen - pos))
        out.append("} %s;" % t.struct_name)
        out.append("#pragma pack(pop)")
        out.append("#ifdef __cplusplus")
        out.append("static_assert(sizeof(%s) == %d, \"%s size\");" % (t.struct_name, t.reclen, t.struct_name))
        for c in t.cols:
            out.append("static_assert(offsetof(%s, %s) == %d, \"%s.%s\");"
                       % (t.struct_name, c.name, c.offset, t.struct_name, c.name))
        out.append("#else")
        out.append("_Static_assert(sizeof(%s) == %d, \"%s size\");" % (t.struct_name, t.reclen, t.struct_name))
        out.append("#endif\n")
        if not t.memory_only:
            out.extend(key_builders(t))
    out.append("#endif")
    return "\n".join(out) + "\n"


KEY_PART = """#ifndef DICT_KEY_PART
#define DICT_KEY_PART
/* One part of a key text: at most width bytes of text (NULL is ""), then
 * blanks to width; returns where the next part starts. */
static inline size_t dict_key_part(char *key, size_t at, const char *text, size_t width)
{
    size_t i = 0;
    for (; text && i < width && text[i]; ++i) key[at + i] = text[i];
    for (; i < width; ++i) key[at + i] = ' ';
    return at + width;
}
/* The part of a key text of len bytes that starts at at, into part (width
 * bytes at most, then a NUL; NULL skips it); returns where the next starts. */
static inline size_t dict_key_take(const char *key, size_t len, size_t at, char *part, size_t width)
{
    size_t i = 0;
    for (; part && i < width && at + i < len; ++i) part[i] = key[at + i];
    if (part) part[i] = '\\0';
    return at + width;
}
#endif
"""


def key_builders(t):
    """A builder of each key made of text columns: the parts blank-padded to their widths."""
    by_name = {c.name: c for c in t.cols}
    out = []
    for k in t.keys:
        parts = [by_name[p] for p in k.parts]
        if any(c.is_binary for c in parts):
            continue
        if not out:
            out.append(KEY_PART)
        length = sum(c.width for c in parts)
        out.append("/* Key %d of \"%s\": %s; key holds %s_KEY%d_LEN + 1 bytes. */"
                   % (k.number, t.descriptor, ", ".join("%s %d" % (c.name, c.width) for c in parts),
                      t.macro, k.number))
        out.append("#define %s_KEY%d_LEN %d" % (t.macro, k.number, length))
        out.append("static inline char *%sKey%d(char *key, %s)"
                   % (t.struct_name, k.number, ", ".join("const char *%s" % c.name for c in parts)))
        out.append("{")
        out.append("    size_t at = 0;")
        for c in parts:
            out.append("    at = dict_key_part(key, at, %s, %d);" % (c.name, c.width))
        out.append("    key[at] = '\\0';")
        out.append("    return key;")
        out.append("}")
        out.append("/* Key %d split into its fields, each into a buffer of its width + 1 (NULL skips it). */"
                   % k.number)
        out.append("static inline void %sSplitKey%d(const char *key, %s)"
                   % (t.struct_name, k.number, ", ".join("char *%s" % c.name for c in parts)))
        out.append("{")
        out.append("    size_t len = 0, at = 0;")
        out.append("    while (len < %s_KEY%d_LEN && key[len]) ++len;" % (t.macro, k.number))
        for c in parts:
            out.append("    at = dict_key_take(key, len, at, %s, %d);" % (c.name, c.width))
        out.append("    (void)at;")
        out.append("}\n")
    return out


def gen_data(tables, sources):
    tables = [t for t in tables if not t.memory_only]
    out = []
    out.append("// Generated by tools/gendict.py from %s. Do not edit." % ", ".join(sources))
    out.append("#include \"dblayout.h\"")
    out.append("#include \"ddict.h\"\n")
    out.append("namespace {\n")
    for t in tables:
        ident = t.name
        out.append("const RtColumnLayout cols_%s[] = {" % ident)
        for c in t.cols:
            out.append("    {%s, %d, %d, %d, %d}," % (c_string(c.name), c.type, c.width, c.offset,
                                                     1 if c.terminated else 0))
        out.append("};")
        index = {c.name: i for i, c in enumerate(t.cols)}
        out.append("const RtKeyLayout keys_%s[] = {" % ident)
        for k in t.keys:
            parts = ", ".join(str(index[p]) for p in k.parts)
            out.append("    {%d, %d, %d, %d, {%s}}," % (k.number, 1 if k.primary else 0,
                                                      1 if k.dups else 0, len(k.parts), parts))
        out.append("};\n")
    out.append("const RtTableLayout all_tables[] = {")
    for t in tables:
        out.append("    {%s, %s, %s, %d, '%s', %d, %d, cols_%s, %d, keys_%s}," % (
            c_string(t.name), c_string(t.descriptor), c_string(t.title), t.kind, t.type_letter,
            t.reclen, len(t.cols), t.name, len(t.keys), t.name))
    out.append("};\n")
    out.append("const char *const all_dirs[] = {")
    for t in tables:
        out.append("    %s," % c_string(t.dir))
    out.append("};\n")
    out.append("// 1: kept in the master data path rather than in the company.")
    out.append("const unsigned char all_master[] = {")
    for i in range(0, len(tables), 32):
        out.append("    %s," % ", ".join("1" if t.master else "0" for t in tables[i:i + 32]))
    out.append("};\n")
    out.append("} // namespace\n")
    out.append("// Registered with the runtime as the program starts: linked into every")
    out.append("// program and test binary that runs on the application's tables.")
    out.append("const struct RegisterSchema {")
    out.append("    RegisterSchema()")
    out.append("    {")
    out.append("        dd_register_schema(all_tables, all_dirs, %d);" % len(tables))
    out.append("        dd_register_master_tables(all_master);")
    out.append("    }")
    out.append("} register_schema;")
    return "\n".join(out) + "\n"


def dir_value(key):
    """Company subdirectory of a directory key: POFILESDD -> po/, RWDICTDD -> rwdict/."""
    base = key
    for suffix in ("FILESDD", "DD"):
        if base.endswith(suffix) and len(base) > len(suffix):
            base = base[:-len(suffix)]
            break
    return base.lower() + "/"


def sql_table_name(t):
    """The SQL table of a company's table: its path below the company root with
    every character but letters, digits and '_' made '_' ("po/pohead.m" ->
    po_pohead_m)."""
    rel = (dir_value(t.dir) if t.dir else "") + t.descriptor
    name = "".join(ch.lower() if ch.isalnum() or ch == "_" else "_" for ch in rel)
    return name if name and not name[0].isdigit() else "t_" + name


def sql_storage(c):
    if c.type in DOUBLE_TYPES and c.width == 8:
        return "REAL"
    if c.type == 7 and c.width == 4:
        return "TEXT"  # a day number is stored as an ISO date text
    if c.type in INT32_TYPES | INT16_TYPES:
        return "INTEGER"
    return "TEXT"


def gen_sql(tables, sources):
    tables = [t for t in tables if not t.memory_only]
    out = ["-- Generated by tools/gendict.py from %s. Do not edit." % ", ".join(sources),
           "-- The SQL tables of a company as the runtime creates them (ordfeed-company",
           "-- create), for reading and writing rows with plain SQL. Do not create",
           "-- tables from this file: the runtime also records each layout.",
           "-- Every table also has \"_rest\" (BLOB: record bytes no column covers) and",
           "-- one generated column \"_k<n>\" per key; leave those to the runtime.",
           "-- Texts are stored as written, without their NUL.", ""]
    for t in tables:
        name = sql_table_name(t)
        where = (", directory key " + t.dir if t.dir else
                 ", master data path (in the master's database)" if t.master else ", company root")
        out.append("-- %s (%s): %s, %d bytes%s" % (t.descriptor, t.name, t.title, t.reclen, where))
        out.append("CREATE TABLE %s (" % name)
        lines = ["    \"%s\" %s" % (c.name, sql_storage(c)) for c in t.cols]
        lines.append("    \"_rest\" BLOB")
        out.append(",\n".join(lines))
        out.append(");")
        for k in t.keys:
            out.append("-- key %d%s%s: %s" % (k.number, " primary" if k.primary else "",
                                              " (duplicates)" if k.dups else " (unique)",
                                              " + ".join(k.parts)))
        out.append("")
    return "\n".join(out)


def gen_names(tables, sources):
    out = ["/* Generated by tools/gendict.py from %s. Do not edit." % ", ".join(sources),
           " * The record type of every table, declared by name: a declaration that takes",
           " * one known record needs no layout, which its module's header gives. */",
           "#ifndef RECNAMES_H", "#define RECNAMES_H", ""]
    for t in sorted(tables, key=lambda t: t.struct_name):
        out.append("typedef struct %s %s;   /* \"%s\", %srecs.h */" % (t.struct_name, t.struct_name,
                                                                   t.descriptor, t.module))
    out += ["", "#endif", ""]
    return "\n".join(out)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    out_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args = list(argv)
    if len(args) >= 2 and args[0] == "--out":
        out_dir = args[1]
        args = args[2:]
    if not args:
        sys.stderr.write(__doc__)
        return 2
    try:
        modules = []
        all_tables = []
        formats = []
        format_sources = []
        contract = ([], [])
        contract_sources = []
        for path in args:
            count, ccount = len(formats), len(contract[0]) + len(contract[1])
            tables = parse_file(path, formats, contract)
            if len(formats) > count:
                format_sources.append(os.path.basename(path))
            if len(contract[0]) + len(contract[1]) > ccount:
                contract_sources.append(os.path.basename(path))
            modules.append((path, tables))
            all_tables.extend(tables)
        check_all(all_tables)
        keyformats.check(formats, all_tables)
    except keyformats.FormatError as e:
        sys.stderr.write("gendict: %s\n" % e)
        return 1
    except (DictError, OSError) as e:
        sys.stderr.write("gendict: %s\n" % e)
        return 1
    sources = [os.path.basename(p) for p, _ in modules]
    by_module = {}
    for path, tables in modules:
        for t in tables:
            by_module.setdefault(t.module, ([], []))
            by_module[t.module][0].append(t)
            if os.path.basename(path) not in by_module[t.module][1]:
                by_module[t.module][1].append(os.path.basename(path))
    for module, (tables, srcs) in sorted(by_module.items()):
        write(os.path.join(out_dir, "src", "generated", "include", "%srecs.h" % module), gen_header(module, tables, srcs))
    write(os.path.join(out_dir, "src", "generated", "include", "recnames.h"), gen_names(all_tables, sources))
    write(os.path.join(out_dir, "src", "generated", "schema", "dict_data.cpp"), gen_data(all_tables, sources))
    write(os.path.join(out_dir, "src", "generated", "schema", "schema.sql"), gen_sql(all_tables, sources))
    gentables = os.path.join(out_dir, "src", "generated", "gentables")
    write(os.path.join(gentables, "keyformats.h"), keyformats.gen_header(formats, format_sources))
    write(os.path.join(gentables, "keyformats_data.cpp"), keyformats.gen_data(formats, format_sources))
    write(os.path.join(gentables, "contractkeys.h"),
          keyformats.gen_contract_header(contract[0], contract[1], contract_sources))
    write(os.path.join(gentables, "contractkeys_data.cpp"),
          keyformats.gen_contract_data(contract[0], contract[1], contract_sources))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
