"""Key build and split formatters: the "keyformats" stanzas of the dictionary.

Part of tools/gendict.py, which reads the stanzas beside the tables and writes
src/generated/gentables/keyformats.h (a parts struct, the key length and the
two functions of every formatter) and src/generated/gentables/keyformats_data.cpp
(the formatters' layouts over the engine in src/gentables/keyformat.cpp).

Stanza syntax (see docs/storage.md):

    keyformats UNIT left|right
      pair  NAME PART... = LENGTH [on DESCRIPTOR[,DESCRIPTOR] INDEX] [writes N] [left|right]
      build NAME PART... = LENGTH [...]          builder only
      same  NAME OTHER [on DESCRIPTOR INDEX]      the pair of OTHER under a name of its own
    end

PART: W (a text of W characters, its field W + 1 bytes), W:F (W characters of
the key from a text field of F characters), int6 (a 32-bit integer written
"%6d"), "/" (that character between two parts); a suffix @K takes the part
from field K of the pieces record (fields numbered by their first use).
LENGTH is checked against the parts: the sum of the widths, the separators
and six for an integer; "writes N" makes the builder write the first N
parts only. A formatter "on" a table's index whose dictionary key is known
must have that key's length.
"""
import re

PART = re.compile(r'^(?:(\d+)(?::(\d+))?|(int6)|"(.)")(?:@(\d+))?$')


class FormatError(Exception):
    pass


class Part:
    def __init__(self, kind, width, field_width, field, char=""):
        self.kind, self.width, self.field_width, self.field = kind, width, field_width, field
        self.char = char


class KeyFormat:
    def __init__(self, name, kind, justify, where):
        self.name, self.kind, self.justify, self.where = name, kind, justify, where
        self.parts = []
        self.length = None
        self.writes = None
        self.tables = []          # descriptors
        self.index = None
        self.same = None          # the formatter whose pair this one is
        self.unit = None

    @property
    def macro(self):
        return self.name.upper() + "_LEN"

    @property
    def size_macro(self):
        return self.name.upper() + "_SIZE"

    def size(self):
        """Bytes of a key buffer: the key, room for a wider integer, the NUL."""
        return self.length + 1 + sum(1 for p in self.parts if p.kind == "int")

    @property
    def parts_type(self):
        return (self.same.name if self.same else self.name) + "Parts"

    def fields(self):
        """(number, kind, field width) of the pieces record, in field order."""
        seen = {}
        for p in self.parts:
            if p.kind != "sep":
                seen[p.field] = p
        return [(n, seen[n].kind, seen[n].field_width) for n in sorted(seen)]

    def built_length(self):
        return sum(1 if p.kind == "sep" else p.width for p in self.parts[:self.writes or len(self.parts)])

    def full_length(self):
        return sum(1 if p.kind == "sep" else p.width for p in self.parts)


def parse_part(token, next_field, where):
    m = PART.match(token)
    if not m:
        raise FormatError("%s: key part %r: W, W:F, int6 or a quoted character, then @K" % (where, token))
    width, field_width, integer, sep, field = m.groups()
    if sep is not None:
        if field:
            raise FormatError("%s: a separator takes no field" % where)
        return Part("sep", 1, 0, 0, sep), next_field
    number = int(field) if field else next_field
    if integer:
        return Part("int", 6, 4, number), max(next_field, number + 1)
    w = int(width)
    f = int(field_width) if field_width else w
    if w < 1 or f < w:
        raise FormatError("%s: part %r: a field holds at least the part's characters" % (where, token))
    return Part("text", w, f, number), max(next_field, number + 1)


def parse_line(words, justify, unit, where):
    head = words[0]
    if head == "same":
        if len(words) < 3:
            raise FormatError("%s: expected: same NAME OTHER" % where)
        f = KeyFormat(words[1], "same", justify, where)
        f.same = words[2]
        rest = words[3:]
    else:
        if head not in ("pair", "build") or len(words) < 4:
            raise FormatError("%s: expected: pair|build NAME PART... = LENGTH" % where)
        f = KeyFormat(words[1], head, justify, where)
        if "=" not in words:
            raise FormatError("%s: %s: the key length (= N) is missing" % (where, f.name))
        eq = words.index("=")
        next_field = 1
        for token in words[2:eq]:
            part, next_field = parse_part(token, next_field, where)
            f.parts.append(part)
        if not f.parts or eq + 1 >= len(words):
            raise FormatError("%s: %s: parts and a length" % (where, f.name))
        f.length = int(words[eq + 1])
        rest = words[eq + 2:]
    f.unit = unit
    i = 0
    while i < len(rest):
        w = rest[i]
        if w == "on" and i + 2 < len(rest):
            f.tables = rest[i + 1].split(",")
            f.index = int(rest[i + 2])
            i += 3
        elif w == "writes" and i + 1 < len(rest):
            f.writes = int(rest[i + 1])
            i += 2
        elif w in ("left", "right"):
            f.justify = w
            i += 1
        else:
            raise FormatError("%s: %s: unknown option %r" % (where, f.name, w))
    return f


def parse_stanza(words, lines, where_of):
    """words: the stanza's head; lines: (words, where) up to its end."""
    if len(words) != 3 or words[2] not in ("left", "right"):
        raise FormatError("%s: expected: keyformats UNIT left|right" % where_of)
    return [parse_line(w, words[2], words[1], where) for w, where in lines]


def check(formats, tables):
    """Length self-checks, names once, and the dictionary's keys where known."""
    by_name = {}
    for f in formats:
        if f.name in by_name:
            raise FormatError("%s: %s already defined at %s" % (f.where, f.name, by_name[f.name].where))
        by_name[f.name] = f
    for f in formats:
        if f.kind == "same":
            other = by_name.get(f.same)
            if not other or other.kind == "same":
                raise FormatError("%s: %s: no formatter %s to follow" % (f.where, f.name, f.same))
            f.same = other
            f.parts, f.length, f.justify = other.parts, other.length, other.justify
            continue
        numbers = [n for n, _, _ in f.fields()]
        if numbers != list(range(1, len(numbers) + 1)):
            raise FormatError("%s: %s: fields must be numbered 1, 2, ..." % (f.where, f.name))
        if f.writes is not None and not 0 < f.writes < len(f.parts):
            raise FormatError("%s: %s: writes fewer parts than it has" % (f.where, f.name))
        if f.full_length() != f.length:
            raise FormatError("%s: %s: the parts make %d characters, not %d"
                              % (f.where, f.name, f.full_length(), f.length))
    by_descriptor = {t.descriptor: t for t in tables if not t.memory_only}
    for f in formats:
        for d in f.tables:
            t = by_descriptor.get(d)
            key = next((k for k in t.keys if k.number == f.index), None) if t else None
            if not key:
                continue
            cols = {c.name: c for c in t.cols}
            width = sum(cols[p].width for p in key.parts)
            if width != f.length:
                raise FormatError("%s: %s: key %d of %s is %d characters in the dictionary, not %d"
                                  % (f.where, f.name, f.index, d, width, f.length))


def field_decl(number, kind, field_width):
    if kind == "int":
        return "int32_t part%d;" % number
    return "char part%d[%d];" % (number, field_width + 1)


def part_text(f, p):
    if p.kind == "sep":
        return '"%s"' % p.char
    if p.kind == "int":
        return 'field %d "%%6d"' % p.field
    fields = [q for q in f.parts if q.kind != "sep"]
    text = "field %d" % p.field if any(q.field != i + 1 for i, q in enumerate(fields)) else ""
    if p.field_width != p.width:
        text += (" of " if text else "field %d of " % p.field) + str(p.field_width)
    return "%d%s" % (p.width, " (%s)" % text if text else "")


def gen_header(formats, sources):
    out = ["/* Generated by tools/gendict.py from %s. Do not edit: change the" % ", ".join(sources),
           " * keyformats stanzas and run the generator again.",
           " *",
           " * Key build and split formatters. A builder writes the key from the pieces",
           " * record (each text field NUL-terminated) into key, which holds <NAME>_SIZE",
           " * bytes, and answers the characters written; a splitter",
           " * fills every field of the pieces record from a key. */",
           "#ifndef KEYFORMATS_H", "#define KEYFORMATS_H", "",
           "#include <stdint.h>", "",
           "#ifdef __cplusplus", 'extern "C" {', "#endif", ""]
    for f in formats:
        notes = []
        if f.tables:
            notes.append("key %d of %s" % (f.index, ", ".join(f.tables)))
        if f.kind == "same":
            out.append("/* %s: keyed as %s; %s. */" % (f.name, f.same.name, "; ".join(notes)))
            out.append("#define %s %s" % (f.macro, f.same.macro))
            out.append("#define %s %s" % (f.size_macro, f.same.size_macro))
        else:
            if f.writes:
                notes.append("the builder writes the first %d parts" % f.writes)
            out.append("/* %s: %s; %s%s. */" % (f.name, ", ".join(part_text(f, p) for p in f.parts),
                                               "left-justified" if f.justify == "left" else "right-aligned",
                                               "".join("; " + n for n in notes)))
            out.append("typedef struct %s {" % f.parts_type)
            for n, kind, fw in f.fields():
                out.append("    %s" % field_decl(n, kind, fw))
            out.append("} %s;" % f.parts_type)
            out.append("#define %s %d" % (f.macro, f.length))
            out.append("#define %s %d" % (f.size_macro, f.size()))
        out.append("int %sBuild(char *key, const void *parts);" % f.name)
        if f.kind != "build":
            out.append("void %sSplit(const char *key, void *parts);" % f.name)
        out.append("")
    out += ["/* Every formatter by name, for walks over all of them; split is NULL for a",
            " * builder without a splitter. */",
            "typedef struct KeyFormatter {",
            "    const char *name;",
            "    int (*build)(char *key, const void *parts);",
            "    void (*split)(const char *key, void *parts);",
            "    const struct KeyFormat *layout;       /* keyformat.h */",
            "} KeyFormatter;",
            "#define KEY_FORMATTER_COUNT %d" % len(formats),
            "extern const KeyFormatter key_formatters[KEY_FORMATTER_COUNT];", ""]
    out += ["#ifdef __cplusplus", "}", "#endif", "#endif", ""]
    return "\n".join(out)


KIND = {"text": "KEY_PART_TEXT", "int": "KEY_PART_INT", "sep": "KEY_PART_SEPARATOR"}


def gen_data(formats, sources):
    out = ["// Generated by tools/gendict.py from %s. Do not edit." % ", ".join(sources),
           "#include <cstddef>", "",
           '#include "keyformat.h"', '#include "keyformats.h"', "",
           "namespace {", ""]
    for f in formats:
        if f.kind == "same":
            continue
        out.append("const KeyPartPlace parts_%s[] = {" % f.name)
        for p in f.parts:
            if p.kind == "sep":
                out.append("    {KEY_PART_SEPARATOR, 1, 0, 0, '%s'}," % p.char)
            else:
                out.append("    {%s, %d, %d, offsetof(%s, part%d), 0}," % (
                    KIND[p.kind], p.width, p.field_width + (1 if p.kind == "text" else 0),
                    f.parts_type, p.field))
        out.append("};")
        out.append("const KeyFormat format_%s = {\"%s\", %s, %d, %d, parts_%s, %d};" % (
            f.name, f.name, "KEY_LEFT" if f.justify == "left" else "KEY_RIGHT", len(f.parts),
            f.writes or len(f.parts), f.name, f.length))
        out.append("static_assert(%s == %s, \"%s: the key is as long as its pieces\");" % (
            f.macro, " + ".join(str(1 if p.kind == "sep" else p.width) for p in f.parts), f.name))
        ints = sum(1 for p in f.parts if p.kind == "int")
        out.append("static_assert(%s == %s + 1%s, \"%s: the key buffer\");" % (
            f.size_macro, f.macro, " + KEY_INT_ROOM" * ints, f.name))
        out.append("")
    out += ["} // namespace", "", 'extern "C" {', ""]
    for f in formats:
        target = f.same.name if f.same else f.name
        out.append("int %sBuild(char *key, const void *parts) { return KeyFormatBuild(&format_%s, key, parts); }"
                   % (f.name, target))
        if f.kind != "build":
            out.append("void %sSplit(const char *key, void *parts) { KeyFormatSplit(&format_%s, key, parts); }"
                       % (f.name, target))
    out += ["", "const KeyFormatter key_formatters[KEY_FORMATTER_COUNT] = {"]
    for f in formats:
        out.append('    {"%s", %sBuild, %s, &format_%s},' % (f.name, f.name, "nullptr" if f.kind == "build" else f.name + "Split",
                                                     f.same.name if f.same else f.name))
    out += ["};", "", "}", ""]
    return "\n".join(out)


# ---- contract-billing keys -------------------------------------------------
#
#   contractkeys UNIT
#     extract NAME [long] TABLES:START/WIDTH...
#         a key-part extractor: where the part lies in the keys of the tables
#         listed (numbers and ranges, comma-separated; -1 is a key of its own);
#         long answers the part's number instead of its text
#     key NAME PART... = LENGTH
#         a builder answering its key in a static buffer; PART is
#         ARGUMENT/KIND/WIDTH, KIND one of text (cut or padded), raw (written
#         unchanged, at most WIDTH), date (six digits), datemax (six digits,
#         999999 for a negative date), seq (a whole number right-aligned),
#         run (a number given as text, right-aligned), band (as run, but the
#         high-value text stays as it is)
#   end

RB_KINDS = {"text": ("const char *", "RB_TEXT"), "raw": ("const char *", "RB_RAW"),
            "date": ("int ", "RB_DATE"), "datemax": ("int ", "RB_DATE_MAX"),
            "seq": ("double ", "RB_SEQUENCE"), "run": ("const char *", "RB_RUN"),
            "band": ("const char *", "RB_BAND")}
PLACE = re.compile(r"^([-0-9,]+):(\d+)/(\d+)$")
TABLES = re.compile(r"^(-?\d+)(?:-(\d+))?$")


class Extractor:
    def __init__(self, name, as_long, places, where):
        self.name, self.as_long, self.places, self.where = name, as_long, places, where

    def width(self):
        return max(w for _, _, _, w in self.places)


class RbBuilder:
    def __init__(self, name, parts, length, where):
        self.name, self.parts, self.length, self.where = name, parts, length, where

    def size_macro(self):
        return self.name.upper() + "_SIZE"


def parse_places(tokens, where):
    places = []
    for token in tokens:
        m = PLACE.match(token)
        if not m:
            raise FormatError("%s: place %r: TABLES:START/WIDTH" % (where, token))
        for t in m.group(1).split(","):
            r = TABLES.match(t)
            if not r:
                raise FormatError("%s: table %r: a number or FIRST-LAST" % (where, t))
            first = int(r.group(1))
            last = int(r.group(2)) if r.group(2) else first
            if last < first:
                raise FormatError("%s: tables %r run backwards" % (where, t))
            places.append((first, last, int(m.group(2)), int(m.group(3))))
    return places


def parse_contract_stanza(words, lines, where_of):
    extractors, builders = [], []
    for w, where in lines:
        if w[0] == "extract" and len(w) >= 3:
            as_long = w[2] == "long"
            extractors.append(Extractor(w[1], as_long, parse_places(w[3 if as_long else 2:], where), where))
        elif w[0] == "key" and "=" in w:
            eq = w.index("=")
            parts = []
            for token in w[2:eq]:
                bits = token.split("/")
                if len(bits) != 3 or bits[1] not in RB_KINDS or not bits[2].isdigit():
                    raise FormatError("%s: part %r: ARGUMENT/KIND/WIDTH" % (where, token))
                parts.append((bits[0], bits[1], int(bits[2])))
            length = int(w[eq + 1])
            if sum(p[2] for p in parts) != length:
                raise FormatError("%s: %s: the parts make %d characters, not %d"
                                  % (where, w[1], sum(p[2] for p in parts), length))
            builders.append(RbBuilder(w[1], parts, length, where))
        else:
            raise FormatError("%s: expected extract or key" % where)
    return extractors, builders


def gen_contract_header(extractors, builders, sources):
    out = ["/* Generated by tools/gendict.py from %s. Do not edit." % ", ".join(sources),
           " *",
           " * Contract-billing keys. Every builder and every extractor answers its own",
           " * static buffer, replaced by its next call. An extractor answers the part of",
           " * the key, unchanged, for the tables it knows; another table is reported",
           " * (FilePopNotDefined) and answers \"\" (0 for a number). */",
           "#ifndef CONTRACTKEYS_H", "#define CONTRACTKEYS_H", "",
           "#ifdef __cplusplus", 'extern "C" {', "#endif", ""]
    for e in extractors:
        places = ", ".join("%s: %d/%d" % (str(a) if a == b else "%d-%d" % (a, b), s, w) for a, b, s, w in e.places)
        out.append("/* %s */" % places)
        out.append("%s%s(const char *key, int table);" % ("long " if e.as_long else "char *", e.name))
    out.append("")
    for b in builders:
        out.append("/* %s: %d characters. */" % (b.name, b.length))
        out.append("#define %s %d" % (b.size_macro(), b.length + 1))
        out.append("char *%s(%s);" % (b.name, ", ".join("%s%s" % (RB_KINDS[k][0], n) for n, k, _ in b.parts)))
    out += ["", "#ifdef __cplusplus", "}", "#endif", "#endif", ""]
    return "\n".join(out)


def gen_contract_data(extractors, builders, sources):
    out = ["// Generated by tools/gendict.py from %s. Do not edit." % ", ".join(sources),
           "#include <cstdlib>", "",
           '#include "contractkey.h"', '#include "contractkeys.h"', "",
           "namespace {", ""]
    for e in extractors:
        out.append("const PartPlace places_%s[] = {%s};" % (
            e.name, ", ".join("{%d, %d, %d, %d}" % p for p in e.places)))
    out.append("")
    for b in builders:
        out.append("const RbKeyPart parts_%s[] = {%s};" % (
            b.name, ", ".join("{%s, %d}" % (RB_KINDS[k][1], w) for _, k, w in b.parts)))
        out.append("const RbKeyLayout layout_%s = {\"%s\", %d, parts_%s, %d};" % (
            b.name, b.name, len(b.parts), b.name, b.length))
    out += ["", "} // namespace", "", 'extern "C" {', ""]
    for e in extractors:
        count = len(e.places)
        call = 'ExtractKeyPart("%s", places_%s, %d, key, table, field, sizeof field)' % (e.name, e.name, count)
        out.append("%s%s(const char *key, int table)" % ("long " if e.as_long else "char *", e.name))
        out.append("{")
        out.append("    static char field[%d];" % (e.width() + 1))
        out.append("    return %s;" % ("std::atol(%s)" % call if e.as_long else call))
        out.append("}")
        out.append("")
    for b in builders:
        out.append("char *%s(%s)" % (b.name, ", ".join("%s%s" % (RB_KINDS[k][0], n) for n, k, _ in b.parts)))
        out.append("{")
        out.append("    static char key[%s];" % b.size_macro())
        values = []
        for n, k, _ in b.parts:
            values.append("{%s, 0}" % n if RB_KINDS[k][0].startswith("const char") else "{nullptr, double(%s)}" % n)
        out.append("    const RbKeyValue values[] = {%s};" % ", ".join(values))
        out.append("    return RbKeyBuild(&layout_%s, values, key, sizeof key);" % b.name)
        out.append("}")
        out.append("")
    out += ["}", ""]
    return "\n".join(out)
