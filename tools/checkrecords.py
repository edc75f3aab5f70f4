#!/usr/bin/env python3
"""Check that records are reached through their generated types.

Usage: checkrecords.py ROOT            fails (exit 1), one line per fault
       checkrecords.py ROOT --report   lists every hit, allowed or not; exit 0

A fault, in a source under ROOT/src outside src/runtime and src/generated, is
- a literal record offset: pointer arithmetic with an integer literal of two
  or more digits on a record, row or buffer expression (`rec + 12`,
  `row.data() + 84`, `&buf[530]`): the field has a name in the record type;
- a named offset: the same with a constant of the file in place of the
  literal (`constexpr size_t kGroupAt = 21;` ... `row.data() + kGroupAt`,
  `expense[kKindAt]`, `row.at(kTypeAt)`): a name on a number is no field;
- a key split by hand: a key's part read at a literal place (`key + 16`,
  `e.key_text + 10`, `batch_key.substr(14, 10)`, `&key[6]`): the key's
  generated splitter names its parts;
- a hand-built key: an snprintf/sprintf whose format holds a width.precision
  text part (`%-10.10s`, `%8.8s`, `%-*.*s`) written into a key variable
  (`key`, `order_key`, `keybuf`, ...) or into a record field (`rec.x`,
  `r->x`): the table's generated key builder pads and cuts each part.

tools/data/checkrecords_allow.txt lists the lines that may do so because the
bytes are not a table of the dictionary (a transfer-file line, a print line):
`path | regular expression searched in the line | reason`. An entry that
matches no hit is stale and is itself a fault, so the list cannot outlive
the code it excuses.
"""
import os
import re
import sys

ALLOW = os.path.join("tools", "data", "checkrecords_allow.txt")
EXEMPT = ("src/runtime/", "src/generated/")
SOURCES = (".c", ".cc", ".cpp", ".h", ".hpp")

# The identifier that names a record, row or byte buffer: one ending in rec,
# record, row, buf, buffer or bytes (sysrec, rowbuf, record2), or starting
# with one of them and an underscore (rec_area). Counts (rows, nrecs) do not.
RECORDISH = (r"(?!k[A-Z])(?![A-Z][A-Z0-9_]*\b)"
             r"(?:\w*?(?:[rR]ec|[rR]ecord|[rR]ow|[bB]uf|[bB]uffer|[bB]ytes)\d*|(?:rec|row|buf)_\w+)")
# base[.data()|.c_str()|)] + NN, where the base may close a cast: (char *)&rec + 12.
OFFSET = re.compile(
    r"(?<![\w.>])(?P<owner>(?:[A-Za-z_]\w*(?:\.|->))*)(?P<name>" + RECORDISH + r")\b"
    r"(?:\s*\.\s*(?:data|c_str)\s*\(\s*\))?\s*\)?\s*\+\s*(?P<n>\d{2,})\b(?!\s*\.)")
INDEXED = re.compile(r"&\s*(?P<owner>(?:[A-Za-z_]\w*(?:\.|->))*)(?P<name>" + RECORDISH + r")\s*\[\s*(?P<n>\d{2,})\s*\]")
# A constant of the file holding a number (one declaration may name several):
# `constexpr size_t kA = 21, kB = 32;`, `static const int kWidth = 40;`.
CONSTANT_DECL = re.compile(r"\b(?:static\s+)?(?:constexpr|const)\s+(?:std::)?(?:size_t|int|unsigned|long|short|"
                           r"int32_t|uint32_t)\s+(?P<decls>[A-Za-z_]\w*\s*=\s*\d+\s*(?:,\s*[A-Za-z_]\w*\s*=\s*\d+\s*)*);")
DECLARATOR = re.compile(r"(?P<name>[A-Za-z_]\w*)\s*=\s*(?P<n>\d+)")
# A constant's name that says it is a place in a record.
PLACE_NAME = re.compile(r"(?:At|Offset|Pos|Position)$")
NAMED_OFFSET = re.compile(
    r"(?<![\w.>])(?P<owner>(?:[A-Za-z_]\w*(?:\.|->))*)(?P<name>" + RECORDISH + r")\b"
    r"(?:\s*\.\s*(?:data|c_str)\s*\(\s*\))?\s*\)?\s*\+\s*(?P<const>[A-Za-z_]\w*)\b(?!\s*[.(\[])")
# A key's name: one ending in key, key text/string/buffer or a key number
# (order_key, key_text, prcokey_string, keybuf, key2, orderKey); lengths and
# widths (key_len, keylen, key_width) and constants (kStockKey) are no keys.
KEYNAME = (r"(?!k[A-Z])(?![A-Z][A-Z0-9_]*\b)"
           r"\w*?(?:[kK]ey|[kK]ey_?(?:text|string|buf)|[kK]ey\d)")
# key[.data()|.c_str()|)] + N, key.substr(N...), &key[N]: a part at a place.
KEY_PART = re.compile(
    r"(?<![\w.>])(?P<owner>(?:[A-Za-z_]\w*(?:\.|->))*)(?P<name>" + KEYNAME + r")\b"
    r"(?:(?:\s*\.\s*(?:data|c_str)\s*\(\s*\))?\s*\+\s*(?P<n>\d+)\b(?!\s*[.\w])"
    r"|\s*\.\s*substr\s*\(\s*(?P<at>[1-9]\d*)\b)")
KEY_INDEXED = re.compile(r"(?<!&)&\s*(?P<owner>(?:[A-Za-z_]\w*(?:\.|->))*)(?P<name>" + KEYNAME + r")\s*\[\s*(?P<n>[1-9]\d*)\s*\]")
SIZEOF_BEFORE = re.compile(r"\bsizeof\s*\(?\s*$")
PRINTF = re.compile(r"\b(?:std::)?(?P<fn>snprintf|sprintf)\s*\(")
WIDE_TEXT = re.compile(r"%-?(?:\d+|\*)\.(?:\d+|\*)s")
KEYISH = re.compile(r"(?:^key|_key|key$|key\d+$|keybuf|key_buf)", re.I)
# A name declared as a number in the same file (a screen row, a count).
NUMBER_DECL = re.compile(r"\b(?:int|short|long|unsigned|size_t|double|float|auto)\s+(?:const\s+)?"
                         r"(?P<name>[A-Za-z_]\w*)\s*[=;,)]")
FIELD = re.compile(r"^\(?\s*\*?\s*[A-Za-z_]\w*(?:\s*\[[^]]*\])?(?:\s*(?:\.|->)\s*[A-Za-z_]\w*(?:\s*\[[^]]*\])?)+\s*\)?$")


def blank_comments(text):
    """The text with comments blanked and string/char literals kept, so that
    offsets and line numbers stay as they are."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def blank_strings(code):
    """The code with the contents of its literals blanked."""
    return re.sub(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                  lambda m: m.group(0)[0] + " " * (len(m.group(0)) - 2) + m.group(0)[-1], code)


def arguments(code, start):
    """The top-level arguments of the call whose '(' is at start."""
    depth, args, cur, i = 0, [], [], start
    while i < len(code):
        c = code[i]
        if c in "\"'":
            m = re.compile(r'"(?:\\.|[^"\\\n])*"' if c == '"' else r"'(?:\\.|[^'\\\n])*'").match(code, i)
            if m:
                cur.append(m.group(0))
                i = m.end()
                continue
        if c in "([{":
            depth += 1
            if depth == 1:
                i += 1
                continue
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append("".join(cur).strip())
                return args
        elif c == "," and depth == 1:
            args.append("".join(cur).strip())
            cur = []
            i += 1
            continue
        cur.append(c)
        i += 1
    return None


def literal(arg):
    """The text of an argument made only of string literals, else None."""
    parts = re.findall(r'"((?:\\.|[^"\\])*)"', arg)
    rest = re.sub(r'"(?:\\.|[^"\\])*"', "", arg).strip()
    return "".join(parts) if parts and not rest else None


def number_at(code, name, pos):
    """Whether the nearest declaration of name before pos declares a number."""
    last = None
    for m in re.finditer(r"\b(?P<type>[A-Za-z_][\w:]*)\s*[*&]*\s*(?:const\s+)?\b" + re.escape(name) + r"\b\s*[=;,)\[]",
                         code[:pos]):
        last = m
    return bool(last) and NUMBER_DECL.match(code, last.start()) is not None and "*" not in last.group(0)


def hits_in(rel, text):
    """(line, kind, what) for each fault in one source."""
    code = blank_comments(text)
    bare = blank_strings(code)
    line_of = lambda pos: code.count("\n", 0, pos) + 1
    numbers = {m.group("name") for m in NUMBER_DECL.finditer(bare)}
    hits = []
    for pattern in (OFFSET, INDEXED):
        for m in pattern.finditer(bare):
            if not m.group("owner") and m.group("name") in numbers:
                continue
            hits.append((line_of(m.start()), "offset",
                         "literal offset %s into %s: use the record type's field" % (m.group("n"), m.group("name"))))
    # A number named key (a key pressed) is told apart by its declaration
    # before the use, as names are reused for both in one file.
    for pattern in (KEY_PART, KEY_INDEXED):
        for m in pattern.finditer(bare):
            if not m.group("owner") and number_at(bare, m.group("name"), m.start()):
                continue
            if SIZEOF_BEFORE.search(bare[max(0, m.start() - 40):m.start()]):
                continue
            at = m.group("n") if m.group("n") is not None else m.group("at")
            hits.append((line_of(m.start()), "key",
                         "key %s%s split at %s by hand: use the key's generated splitter"
                         % (m.group("owner"), m.group("name"), at)))
    constants = {d.group("name"): int(d.group("n"))
                 for m in CONSTANT_DECL.finditer(bare) for d in DECLARATOR.finditer(m.group("decls"))}
    for m in NAMED_OFFSET.finditer(bare):
        const = m.group("const")
        if const in constants and constants[const] >= 10 and not (not m.group("owner") and m.group("name") in numbers):
            hits.append((line_of(m.start()), "offset",
                         "named offset %s (%d): use the record type's field" % (const, constants[const])))
    # A constant named as a place is an offset wherever it is used: added to
    # a pointer, as an index, or handed to a helper that reads at it.
    for const, n in constants.items():
        if not PLACE_NAME.search(const) or n < 1:
            continue
        for m in re.finditer(r"(?<![\w.])" + const + r"\b(?!\s*=[^=])", bare):
            hits.append((line_of(m.start()), "offset",
                         "named offset %s (%d): use the record type's field" % (const, n)))
    for m in PRINTF.finditer(bare):
        args = arguments(code, m.end() - 1)
        if not args:
            continue
        fmt_at = 2 if m.group("fn") == "snprintf" else 1
        fmt = literal(args[fmt_at]) if len(args) > fmt_at else None
        if fmt is None or not WIDE_TEXT.search(fmt):
            continue
        dest = args[0]
        last = re.findall(r"[A-Za-z_]\w*", dest)
        if last and KEYISH.search(last[-1]):
            why = "key %s built by hand: use the table's generated key builder" % dest
        elif FIELD.match(dest):
            why = "field %s padded by hand: use the key builder or fieldtext" % dest
        else:
            continue
        hits.append((line_of(m.start()), "key", why))
    return sorted(set(hits))


def sources(root):
    for base, dirs, files in os.walk(os.path.join(root, "src")):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(base, f)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            if f.endswith(SOURCES) and not rel.startswith(EXEMPT):
                yield rel, path


def load_allow(root):
    entries, path = [], os.path.join(root, ALLOW)
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = [p.strip() for p in line.split("|", 2)]
            if len(parts) != 3 or not all(parts):
                raise ValueError("%s:%d: want `path | pattern | reason`" % (ALLOW, number))
            entries.append({"path": parts[0], "pattern": re.compile(parts[1]), "text": parts[1],
                            "where": "%s:%d" % (ALLOW, number), "used": False})
    return entries


def allowed(entries, rel, source_line):
    for e in entries:
        if e["path"] == rel and e["pattern"].search(source_line):
            e["used"] = True
            return True
    return False


def main(argv):
    if len(argv) not in (2, 3) or (len(argv) == 3 and argv[2] != "--report"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    root, report = argv[1], len(argv) == 3
    entries = load_allow(root)
    faults = []
    for rel, path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = text.split("\n")
        for line, kind, what in hits_in(rel, text):
            ok = allowed(entries, rel, lines[line - 1])
            if report:
                print("%s:%d: %s%s" % (rel, line, what, " (allowed)" if ok else ""))
            elif not ok:
                faults.append("%s:%d: %s" % (rel, line, what))
    if report:
        return 0
    for e in entries:
        if not e["used"]:
            faults.append("%s: %s in %s matches no hit: remove it" % (e["where"], e["text"], e["path"]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
