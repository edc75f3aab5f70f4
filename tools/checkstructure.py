#!/usr/bin/env python3
"""Check the library structure against the build's manifest.

Usage: checkstructure.py ROOT MANIFEST check [BUILD]
       checkstructure.py ROOT MANIFEST upward BUILD  (prints each library's calls above it)
       checkstructure.py ROOT MANIFEST table      (prints the docs table)
       checkstructure.py ROOT MANIFEST docs FILE  (FILE, under ROOT, holds that table)

MANIFEST is <build>/libraries.txt, one line per library as cmake/ordfeed.cmake
writes it: name|area|header folder|services header|deps|calls above|sources.
"calls above" names the libraries above it that a library calls through its
own table of function pointers, declared in its header folder as
<library>upcalls.h and filled as the program starts by the upper library's
registrar (src/upcalls/); it never links them.

check fails (exit 1, one line per fault) when
- a source file under src/ belongs to no library, or to two;
- a library's source lives outside its folder (see home());
- the libraries' link dependencies form a cycle;
- a library calls through its table a library that does not build on it: one
  it could link without a cycle;
- a file includes a header of a library it does not depend on;
- narrow services header: the services header of a library that a library
  below calls through its table includes a header of a library other than
  runtime, core and generated headers, its own small headers named
  <library>_services_*.h (which keep to the same rule), and the headers that
  the call table of a library calling it includes (the types they share);
- with BUILD (the build directory): a library calls a function defined in a
  library above it (undefined in its archive or objects, defined in a library
  outside its link closure: nm). Every call above goes through the caller's
  table, or the function moves down to the library that owns its data;
- with BUILD, narrow services header: such a services header declares a
  function that no call table below names (a function defined in the header
  counts as called where a source of a library calling it names it).
"""
import os
import re
import subprocess
import sys

# Every source under src/ belongs to a library; main.cpp is a program's.
SOURCE_ROOTS = ["src"]
BASE = ("runtime", "records")   # usable by every library
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


class Library:
    def __init__(self, line):
        f = line.split("|")
        if len(f) != 7:
            raise ValueError("bad manifest line: " + line)
        self.name = f[0]
        self.area = f[1]
        self.headers = None if f[2] == "-" else f[2]
        self.services = None if f[3] == "-" else f[3]
        self.deps = [d for d in f[4].split(",") if d]
        self.uses = [u for u in f[5].split(",") if u]
        self.sources = [s for s in f[6].split(",") if s]


def load(manifest):
    libs = {}
    with open(manifest, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line:
                lib = Library(line)
                libs[lib.name] = lib
    return libs


def closure(libs, name):
    """The libraries `name` links, directly or through others."""
    seen, todo = set(), list(libs[name].deps)
    while todo:
        d = todo.pop()
        if d in libs and d not in seen:
            seen.add(d)
            todo.extend(libs[d].deps)
    return seen


def kind(lib):
    """'runtime' for the platform libraries, else the library's name."""
    return "runtime" if lib.area == "runtime" else lib.name


def home(lib):
    """The folder a library's hand-written sources live in."""
    if kind(lib) == "runtime":
        return "src/runtime/"
    if lib.name == "schema":
        return "src/generated/"
    if lib.name.endswith("_job"):         # a program's own library, beside its main.cpp
        return "src/PACKAGES/%s/" % lib.name[:-len("_job")]
    return "src/%s/" % lib.name


def find_cycle(libs):
    state = {}

    def visit(n, path):
        state[n] = 1
        for d in libs[n].deps:
            if d not in libs:
                continue
            if state.get(d) == 1:
                return path[path.index(d):] + [d] if d in path else path + [d]
            if d not in state:
                c = visit(d, path + [d])
                if c:
                    return c
        state[n] = 2
        return None

    for n in sorted(libs):
        if n not in state:
            c = visit(n, [n])
            if c:
                return c
    return None


def header_owners(root, libs):
    """Header file name -> (owning library or 'records', path)."""
    owners = {}
    faults = []

    def add(name, owner, path):
        if name in owners and owners[name][1] != path:
            faults.append("header %s is both %s and %s" % (name, owners[name][1], path))
        owners[name] = (owner, path)

    for lib in libs.values():
        # A library's generated headers (src/generated/<library>/) are its own.
        for folder in [lib.headers, "src/generated/" + lib.name]:
            d = os.path.join(root, folder) if folder else None
            for h in sorted(os.listdir(d)) if d and os.path.isdir(d) else []:
                if h.endswith(".h"):
                    add(h, kind(lib), os.path.join(folder, h))
    gen = os.path.join(root, "src/generated/include")
    for h in sorted(os.listdir(gen)) if os.path.isdir(gen) else []:
        if h.endswith(".h"):
            add(h, "records", os.path.join("src/generated/include", h))
    return owners, faults


def check_includes(root, libs, owners):
    faults = []
    for lib in sorted(libs.values(), key=lambda l: l.name):
        me = kind(lib)
        allowed = {me} | {kind(libs[d]) for d in closure(libs, lib.name) if d in libs} | set(BASE)
        files = list(lib.sources)
        if lib.headers and me != "runtime":
            d = os.path.join(root, lib.headers)
            files += [os.path.join(lib.headers, h) for h in sorted(os.listdir(d)) if h.endswith(".h")]
        for rel in files:
            path = os.path.join(root, rel)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                if os.path.exists(os.path.join(os.path.dirname(path), inc)):
                    continue    # a private header beside the source
                name = os.path.basename(inc)
                if name not in owners:
                    faults.append("%s includes %s, which no library holds" % (rel, inc))
                    continue
                owner = owners[name][0]
                if owner in allowed:
                    continue
                faults.append("%s includes %s of library %s, which %s does not depend on"
                              % (rel, name, owner, lib.name))
    return faults


def services_part(lib, name):
    """True for the small headers a services header may keep its types in."""
    return name.startswith(lib.name + "_services_") and name.endswith(".h")


def used_from_below(libs):
    """The libraries some library below calls through their services header."""
    return {u for l in libs.values() for u in l.uses if u in libs and libs[u].services and libs[u].headers}


def services_files(root, lib):
    """lib's services header and the <lib>_services_*.h it includes, in turn."""
    seen, todo = [], [lib.services]
    while todo:
        h = todo.pop(0)
        path = os.path.join(root, lib.headers, h)
        if h in seen or not os.path.isfile(path):
            continue
        seen.append(h)
        with open(path, encoding="utf-8", errors="replace") as f:
            todo += [os.path.basename(i) for i in INCLUDE.findall(f.read())
                     if services_part(lib, os.path.basename(i))]
    return seen


def table_header(root, lib):
    """The text of lib's table of calls above it (<headers>/<name>upcalls.h), or ""."""
    if not lib.headers:
        return ""
    path = os.path.join(root, lib.headers, lib.name + "upcalls.h")
    if not os.path.isfile(path):
        return ""
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def callers(libs, name):
    """The libraries that call `name` through their table."""
    return [l for l in libs.values() if name in l.uses]


def shared_types(root, libs, name):
    """The headers that the call tables naming `name` include: the types a
    library below shares with it."""
    return {os.path.basename(i) for l in callers(libs, name) for i in INCLUDE.findall(table_header(root, l))}


def table_calls(root, libs, name):
    """The functions the call tables below `name` name as members (*Name)."""
    return {n for l in callers(libs, name) for n in re.findall(r"\(\s*\*\s*(\w+)\s*\)", table_header(root, l))}


def check_services_includes(root, libs, owners):
    """Narrow services header: what a services header (and its own small
    headers) may include."""
    faults = []
    for name in sorted(used_from_below(libs)):
        lib = libs[name]
        for h in services_files(root, lib):
            rel = os.path.join(lib.headers, h)
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                base = os.path.basename(inc)
                owner = owners.get(base, (None,))[0]
                if owner in BASE or owner == "core" or (owner == kind(lib) and services_part(lib, base)):
                    continue
                if base in shared_types(root, libs, name):
                    continue
                faults.append("%s includes %s%s (narrow services header: a services header includes "
                              "only runtime, core and generated headers, its own %s_services_*.h and "
                              "the types a call table below shares with it)"
                              % (rel, base, ", a header of library %s" % owner if owner else "", lib.name))
    return faults


C_WORDS = {"int", "char", "void", "double", "float", "long", "short", "unsigned", "signed", "const",
           "struct", "enum", "union", "return", "sizeof", "if", "while", "for", "switch", "bool"}


def declared_functions(text):
    """Name -> True when defined in the text (a body), False when only declared:
    the functions a header declares at file scope."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"^\s*#(?:[^\n]*\\\n)*[^\n]*", " ", text, flags=re.M)
    text = re.sub(r'extern\s+"C"\s*\{', " ", text)
    found, depth, stmt, has_body = {}, 0, "", False

    def close(s, body):
        s = s.strip()
        if not s or re.match(r"(typedef|using|template|static_assert)\b", s):
            return
        m = re.match(r"[^(]*?(\w+)\s*\(", s)
        if m and m.group(1) not in C_WORDS and not m.group(1).startswith("__") \
                and not re.match(r"(struct|enum|union|class)\b[^(]*\{", s):
            found[m.group(1)] = found.get(m.group(1), False) or body

    for ch in text:
        if ch == "{":
            if depth == 0:
                has_body = True
            depth += 1
            continue
        if ch == "}":
            depth = max(depth - 1, 0)
            if depth == 0 and has_body and re.search(r"\)\s*(const\s*)?$", stmt):
                close(stmt, True)
                stmt, has_body = "", False
            continue
        if depth:
            continue
        if ch == ";":
            close(stmt, False)
            stmt, has_body = "", False
        else:
            stmt += ch
    return found


def check_services_declarations(root, libs):
    """Narrow services header: every function a services header declares is
    called by a library below."""
    faults = []
    for name in sorted(used_from_below(libs)):
        lib = libs[name]
        users = callers(libs, name)
        named = table_calls(root, libs, name)
        texts = None
        for h in services_files(root, lib):
            with open(os.path.join(root, lib.headers, h), encoding="utf-8", errors="replace") as f:
                declared = declared_functions(f.read())
            for fn, defined in sorted(declared.items()):
                if fn in named:
                    continue
                if defined:
                    if texts is None:
                        texts = ""
                        for u in users:
                            for s in u.sources:
                                with open(os.path.join(root, s), encoding="utf-8", errors="replace") as f:
                                    texts += f.read()
                    if re.search(r"\b%s\b" % re.escape(fn), texts):
                        continue
                faults.append("%s declares %s, which no call table below %s names (narrow services header: "
                              "it declares only what a library below calls; the rest belongs in the "
                              "library's own headers)" % (os.path.join(lib.headers, h), fn, name))
    return faults


def check(root, libs):
    faults = []
    owner = {}
    for lib in libs.values():
        for s in lib.sources:
            if s in owner:
                faults.append("%s is in both %s and %s" % (s, owner[s], lib.name))
            owner[s] = lib.name
            if not os.path.exists(os.path.join(root, s)):
                faults.append("%s of %s does not exist" % (s, lib.name))
            elif not s.startswith(home(lib)) and not s.startswith("src/generated/"):
                faults.append("%s of %s lives outside its folder %s" % (s, lib.name, home(lib)))
    for top in SOURCE_ROOTS:
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for n in sorted(names):
                rel = os.path.relpath(os.path.join(dirpath, n), root)
                if n.endswith(".cpp") and n != "main.cpp" and rel not in owner:
                    faults.append("%s belongs to no library" % rel)
    cycle = find_cycle(libs)
    if cycle:
        faults.append("libraries link in a cycle: " + " -> ".join(cycle))
    if not cycle:
        for lib in sorted(libs.values(), key=lambda l: l.name):
            for u in lib.uses:
                if u in libs and lib.name not in closure(libs, u):
                    faults.append("%s calls %s through its table, which does not build on it: %s links %s instead"
                                  % (lib.name, u, lib.name, u))
    owners, hfaults = header_owners(root, libs)
    return (faults + hfaults + check_includes(root, libs, owners) + check_services_includes(root, libs, owners)
            + check_services_declarations(root, libs))


def built_files(build, names):
    """Library -> its archive under BUILD, or its objects when it is an object
    library (CMakeFiles/<name>.dir)."""
    archives, objects = {}, {}
    src = os.path.join(build, "src")
    for dirpath, dirs, files in os.walk(src if os.path.isdir(src) else build):
        dirs.sort()
        for f in files:
            if f.startswith("lib") and f.endswith(".a") and f[3:-2] in names:
                archives.setdefault(f[3:-2], [os.path.join(dirpath, f)])
        top = dirpath.split(os.sep)
        owner = next((d[:-4] for d in top if d.endswith(".dir") and d[:-4] in names), None)
        if owner:
            objects.setdefault(owner, []).extend(os.path.join(dirpath, f) for f in sorted(files)
                                                 if f.endswith(".o"))
    return {n: archives.get(n) or objects.get(n, []) for n in names}


def nm(paths, *flags):
    if not paths:
        return set()
    out = subprocess.run(["nm", "-g"] + list(flags) + paths, capture_output=True, text=True).stdout
    return {l.split()[-1] for l in out.splitlines() if l.strip() and not l.endswith(":")}


def symbols(build, libs):
    """Library -> (defined, undefined) global symbols of what it built."""
    files = built_files(build, set(libs))
    return {n: (nm(files[n], "--defined-only"), nm(files[n], "-u")) for n in sorted(libs)}


def plain_name(symbol):
    """The function's own name: C++ symbols demangled, without namespaces."""
    text = symbol
    if symbol.startswith("_Z"):
        text = subprocess.run(["c++filt", symbol], capture_output=True, text=True).stdout.strip()
    return re.sub(r"\(.*", "", text).split("::")[-1]


def upward(libs, syms):
    """Library -> [(symbol, library above that defines it)]: what it calls above it."""
    calls = {}
    for lib in sorted(libs):
        below = closure(libs, lib) | {lib}
        defined, undefined = syms[lib]
        for s in sorted(undefined - defined):
            owners = {o for o in libs if s in syms[o][0]}
            if owners and not owners & below and not any(kind(libs[o]) == "runtime" for o in owners):
                calls.setdefault(lib, []).append((s, sorted(owners)[0]))
    return calls


def check_upward(root, libs, syms):
    faults = []
    for lib, calls in sorted(upward(libs, syms).items()):
        for s, owner in calls:
            faults.append("%s calls %s of library %s above it directly: call it through %s's table "
                          "(%supcalls.h, filled by %s's registrar in src/upcalls/) or move it down"
                          % (lib, plain_name(s), owner, lib, lib, owner))
    return faults


def layers(libs):
    """The libraries bottom up: each after every library it links (its level
    is one more than the highest of theirs, the runtime not counted), then by
    name."""
    level = {}

    def depth(n, path=()):
        if n not in level:
            below = [d for d in libs[n].deps if d in libs and d not in path and kind(libs[d]) != "runtime"]
            level[n] = 1 + max((depth(d, path + (n,)) for d in below), default=0)
        return level[n]

    return sorted(libs.values(), key=lambda l: (depth(l.name), l.name))


def table(libs):
    rows = ["| library | holds | folder (sources) | services header | links | calls above |",
            "|---|---|---|---|---|---|"]
    for lib in layers(libs):
        if kind(lib) == "runtime":
            continue
        own = [s for s in lib.sources if s.startswith(home(lib))]
        srcs = "`%s` (%d)" % (home(lib), len(own)) if own else "none yet"
        if len(own) < len(lib.sources):
            srcs += " and %d generated" % (len(lib.sources) - len(own))
        svc = "`%s/%s`" % (lib.headers, lib.services) if lib.services and lib.headers else "-"
        deps = ", ".join(d for d in lib.deps if d in libs and kind(libs[d]) != "runtime")
        if any(d in libs and kind(libs[d]) == "runtime" or d == "runtime" for d in lib.deps):
            deps = ", ".join(x for x in (deps, "runtime") if x)
        rows.append("| `%s` | %s | %s | %s | %s | %s |"
                    % (lib.name, lib.area or "-", srcs, svc, deps or "-", ", ".join(lib.uses) or "-"))
    return "\n".join(rows) + "\n"


BEGIN, END = "<!-- libraries: begin -->", "<!-- libraries: end -->"
PENDING_DEF = re.compile(r"^[A-Za-z][\w\s\*&:]*?[\s\*&](\w+)\([^()]*\)\s*(?:\{|$)", re.M)


def pending_functions(root, libs):
    """Library -> the functions its *_pending.cpp files define."""
    found = {}
    for lib in libs.values():
        for s in lib.sources:
            if s.endswith("_pending.cpp"):
                with open(os.path.join(root, s), encoding="utf-8") as f:
                    found.setdefault(lib.name, set()).update(PENDING_DEF.findall(f.read()))
    return found


def pending_faults(root, libs, text):
    """The docs' pending table (rows `| `lib` | ... |` after "Still pending")
    against the functions the pending files define."""
    if "Still pending" not in text:
        return []
    listed = {}
    for line in text.split("Still pending", 1)[1].split("\n## ", 1)[0].splitlines():
        m = re.match(r"\|\s*`(\w+)`\s*\|(.*)\|\s*$", line)
        if m:
            listed[m.group(1)] = {n for n in re.findall(r"`(\w+)`", m.group(2))}
    faults = []
    for lib, names in sorted(pending_functions(root, libs).items()):
        for n in sorted(names - listed.get(lib, set())):
            faults.append("%s is pending in %s but not listed under Still pending" % (n, lib))
    for lib, names in sorted(listed.items()):
        for n in sorted(names - pending_functions(root, libs).get(lib, set())):
            faults.append("%s is listed as pending in %s but no pending file of %s defines it" % (n, lib, lib))
    return faults


def main(argv):
    if len(argv) < 4 or argv[3] not in ("check", "upward", "table", "docs"):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root, libs = argv[1], load(argv[2])
    if argv[3] == "table":
        sys.stdout.write(table(libs))
        return 0
    if argv[3] == "docs":
        with open(os.path.join(root, argv[4]), encoding="utf-8") as f:
            text = f.read()
        if BEGIN not in text or END not in text:
            print("%s: no %s ... %s section" % (argv[4], BEGIN, END))
            return 1
        have = text.split(BEGIN, 1)[1].split(END, 1)[0].strip() + "\n"
        if have != table(libs):
            print("%s: the libraries table is out of date; replace it with the output of "
                  "tools/checkstructure.py ROOT MANIFEST table" % argv[4])
            return 1
        stale = pending_faults(root, libs, text)
        for f in stale:
            print("%s: %s" % (argv[4], f))
        return 1 if stale else 0
    if argv[3] == "upward":
        for lib, calls in sorted(upward(libs, symbols(argv[4], libs)).items()):
            for s, owner in calls:
                print("%s %s %s" % (lib, owner, plain_name(s)))
        return 0
    faults = check(root, libs)
    if len(argv) > 4:
        syms = symbols(argv[4], libs)
        faults += check_upward(root, libs, syms)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
