#!/usr/bin/env python3
"""Generate the feature predicates from their table.

Usage: genpredicates.py TABLE OUTPUT.cpp OUTPUT.h

TABLE is tools/data/predicates.txt (its header describes the line shapes).
The source gets one function per predicate, each cached one with its own
static cell and refresh rule, and ResetGeneratedPredicateCells() that puts
every cell back to its marker. The header declares them all.
"""
import re
import sys

NAME = re.compile(r'^[A-Z][A-Za-z0-9]*$')
SWITCH = re.compile(r'^DA\d{4}$')
KEY = re.compile(r'^[A-Z][A-Z0-9_]*$')


def fail(lineno, msg):
    sys.exit(f"genpredicates: line {lineno}: {msg}")


def cache_rule(lineno, text):
    """-> (marker, test on the cell) or None for 'every'."""
    if text == "every":
        return None
    m = re.match(r'^(gt0|lt0|eq):(-?\d+)$', text)
    if not m:
        fail(lineno, f"bad cache rule {text!r}")
    kind, marker = m.group(1), int(m.group(2))
    if kind == "gt0":
        if marker <= 0:
            fail(lineno, "a gt0 marker must be above 0")
        return marker, "{c} > 0"
    if kind == "lt0":
        if marker >= 0:
            fail(lineno, "an lt0 marker must be below 0")
        return marker, "{c} < 0"
    return marker, "{c} == " + str(marker)


def keep_flag(lineno, text):
    if text not in ("keep", "-"):
        fail(lineno, f"keep must be 'keep' or '-', not {text!r}")
    return text == "keep"


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def term(lineno, text, used):
    kind, _, arg = text.partition(":")
    if kind == "sw":
        if not SWITCH.match(arg):
            fail(lineno, f"bad switch {arg!r}")
        return f"IsDaSwitchOn({c_string(arg)}, 0)"
    if kind == "p":
        if not NAME.match(arg):
            fail(lineno, f"bad predicate {arg!r}")
        used.add(arg)
        return f"{arg}()"
    if kind in ("yes", "yes10"):
        if not KEY.match(arg):
            fail(lineno, f"bad key {arg!r}")
        option = "10" if kind == "yes10" else "00"
        return f"IsSysKeyYes({c_string(arg)}, {c_string(option)})"
    if kind == "is":
        key, eq, value = arg.partition("=")
        if not eq or not KEY.match(key):
            fail(lineno, f"bad comparison {arg!r}")
        return f"SysKeyIs({c_string(key)}, \"00\", {c_string(value)})"
    fail(lineno, f"bad term {text!r}")


def key_rule(lineno, key, option, rule):
    k, o = c_string(key), c_string(option)
    if rule == "yes":
        return f"IsSysKeyYes({k}, {o})"
    if rule == "notyes":
        return f"IsSysKeyYes({k}, {o}) ? 0 : -1"
    if rule == "notblank":
        return f"SysKeyIsBlank({k}, {o}) ? 0 : -1"
    if rule.startswith("is="):
        values = rule[3:].split("|")
        tests = " || ".join(f"SysKeyIs({k}, {o}, {c_string(v)})" for v in values)
        return f"({tests}) ? 1 : 0"
    if rule.startswith("isnot="):
        return f"SysKeyIs({k}, {o}, {c_string(rule[6:])}) ? 0 : 1"
    fail(lineno, f"bad key rule {rule!r}")


class Pred:
    def __init__(self, name, expr, cache, keep, comment):
        self.name, self.expr, self.cache, self.keep, self.comment = name, expr, cache, keep, comment


def parse(path):
    preds = []
    used = set()
    names = set()
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].split()
            if not line:
                continue
            shape, name, rest = line[0], line[1] if len(line) > 1 else "", line[2:]
            if not NAME.match(name):
                fail(lineno, f"bad name {name!r}")
            if name in names:
                fail(lineno, f"{name} defined twice")
            names.add(name)
            if shape == "switch":
                if len(rest) != 2 or not SWITCH.match(rest[0]):
                    fail(lineno, "switch NAME SWITCH CACHE")
                preds.append(Pred(name, f"IsDaSwitchOn({c_string(rest[0])}, 0)",
                                  cache_rule(lineno, rest[1]), False, rest[0]))
            elif shape == "key":
                if len(rest) != 5 or not KEY.match(rest[0]) or not re.match(r'^[01]{2}$', rest[1]):
                    fail(lineno, "key NAME KEY OPTION RULE CACHE KEEP")
                preds.append(Pred(name, key_rule(lineno, rest[0], rest[1], rest[2]),
                                  cache_rule(lineno, rest[3]), keep_flag(lineno, rest[4]),
                                  f"{rest[0]} {rest[2]}"))
            elif shape in ("all", "any", "first"):
                if len(rest) < 3:
                    fail(lineno, f"{shape} NAME CACHE KEEP TERM...")
                terms = [term(lineno, t, used) for t in rest[2:]]
                if shape == "all":
                    expr = "(" + " && ".join(terms) + ") ? 1 : 0"
                elif shape == "any":
                    expr = "(" + " || ".join(terms) + ") ? 1 : 0"
                else:
                    expr = "first_nonzero({" + ", ".join(f"[] {{ return {t}; }}" for t in terms) + "})"
                preds.append(Pred(name, expr, cache_rule(lineno, rest[0]), keep_flag(lineno, rest[1]),
                                  f"{shape} of {' '.join(rest[2:])}"))
            elif shape == "when":
                if len(rest) < 4 or not SWITCH.match(rest[0]):
                    fail(lineno, "when NAME SWITCH CACHE KEEP TERM...")
                terms = [term(lineno, t, used) for t in rest[3:]]
                expr = "(" + " && ".join(terms) + f") ? IsDaSwitchOn({c_string(rest[0])}, 0) : 0"
                preds.append(Pred(name, expr, cache_rule(lineno, rest[1]), keep_flag(lineno, rest[2]),
                                  f"{rest[0]} when {' '.join(rest[3:])}"))
            elif shape == "fwd":
                if len(rest) != 1 or not NAME.match(rest[0]):
                    fail(lineno, "fwd NAME OTHER")
                used.add(rest[0])
                preds.append(Pred(name, f"{rest[0]}()", None, False, f"answers {rest[0]}"))
            elif shape == "fixed":
                if len(rest) != 1 or not re.match(r'^-?\d+$', rest[0]):
                    fail(lineno, "fixed NAME VALUE")
                preds.append(Pred(name, rest[0], None, False, "fixed"))
            else:
                fail(lineno, f"unknown shape {shape!r}")
    return preds, used


def body(p):
    out = [f"// {p.comment}", f"int {p.name}(void)", "{"]
    if p.keep:
        out.append("    const int keep = *Geterrcode();")
    if p.cache is None:
        if p.keep:
            out += [f"    const int answer = {p.expr};", "    Seterrcode(keep);", "    return answer;"]
        else:
            out.append(f"    return {p.expr};")
    else:
        cell = f"cell_{p.name}"
        out.append(f"    if ({p.cache[1].format(c=cell)}) {cell} = {p.expr};")
        if p.keep:
            out.append("    Seterrcode(keep);")
        out.append(f"    return {cell};")
    out.append("}")
    return out


def write_source(preds, path, table):
    cached = [p for p in preds if p.cache is not None]
    lines = [
        f"// Generated by tools/genpredicates.py from {table}; do not edit.",
        "#include <initializer_list>",
        "",
        "#include \"defs.h\"",
        "#include \"syskeys.h\"",
        "",
        "namespace {",
        "",
        "// The first non-zero answer of the terms, asked in order.",
        "int first_nonzero(std::initializer_list<int (*)()> terms)",
        "{",
        "    int answer = 0;",
        "    for (auto ask : terms)",
        "        if ((answer = ask()) != 0) break;",
        "    return answer;",
        "}",
        "",
    ]
    for p in cached:
        lines.append(f"int cell_{p.name} = {p.cache[0]};")
    lines += ["", "} // namespace", "", "extern \"C\" {", ""]
    for p in preds:
        lines += body(p) + [""]
    lines += ["void ResetGeneratedPredicateCells(void)", "{"]
    for p in cached:
        lines.append(f"    cell_{p.name} = {p.cache[0]};")
    lines += ["}", "", "} // extern \"C\"", ""]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def write_header(preds, path, table):
    lines = [
        f"/* Generated by tools/genpredicates.py from {table}; do not edit.",
        " * Feature predicates: 0 false, any other answer true. */",
        "#ifndef PREDICATES_H",
        "#define PREDICATES_H",
        "",
        "#ifdef __cplusplus",
        "extern \"C\" {",
        "#endif",
        "",
    ]
    for p in preds:
        lines.append(f"int {p.name}(void);")
    lines += ["", "/* Every generated cell back to its marker at load (test harnesses). */",
              "void ResetGeneratedPredicateCells(void);", "",
              "#ifdef __cplusplus", "}", "#endif", "#endif", ""]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    table = sys.argv[1]
    preds, _used = parse(table)
    shown = "tools/data/" + table.replace("\\", "/").rsplit("/", 1)[-1]
    write_source(preds, sys.argv[2], shown)
    write_header(preds, sys.argv[3], shown)


if __name__ == "__main__":
    main()
