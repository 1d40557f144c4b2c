"""The compatibility lint (F and E codes of `twc lint`) against its peers: pyflakes and
pycodestyle through flake8, and ruff. For every code both sides have, the findings of
each side are compared as sets of (file, line, column, code), each library linted under
its own grammar; where our placement or scope differs from the peer's by design, the
comparison uses the key and relation named in COMPARE, or recognises the class with a
predicate of PEER_BY_DESIGN or OURS_BY_DESIGN, and tests/oracle/compat_differences.md
gives each such class its reason and an example. Every other difference is a fault.

    python3 tests/oracle/compat_peers.py              # a sample of the 3.13 stdlib
    python3 tests/oracle/compat_peers.py --full       # whole stdlibs and native libraries
    python3 tests/oracle/compat_peers.py --show F811  # list the differences of one code

The sample is also what tests/oracle/test_compat_peers.py runs in CI.
"""

from __future__ import annotations

import argparse
import ast
import builtins
import collections
import functools
import json
import linecache
import os
import re
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from oracle import PACKAGES  # noqa: E402
from twc import twc_path  # noqa: E402

# Codes whose peer is pyflakes (through flake8), and those of pycodestyle.
F_CODES = ("F401 F402 F403 F405 F501 F502 F503 F504 F505 F506 F507 F508 F509 F521 F522 F523 F524 "
           "F525 F541 F601 F602 F631 F632 F633 F634 F722 F811 F821 F822 F823 F841 F842 F901").split()
E_CODES = "E401 E402 E701 E702 E703 E711 E712 E713 E714 E721 E722 E731 E741 E742 E743".split()
CODES = F_CODES + E_CODES

# How a code is compared with flake8: the key ("exact": line and column; "line": the
# line only; "name": the name the message quotes, once per file) and the relation our
# findings must have to the peer's ("equal", "subset": ours are among the peer's,
# "superset": the peer's are among ours). Codes not named here are compared exactly and
# must be equal. The reasons are in compat_differences.md.
COMPARE = {
    "F401": ("name", "equal"),      # at the imported name, not at the statement
    "F811": ("name", "equal"),      # at the redefining name, not at its statement
    "F841": ("line", "equal"),      # a handler's name, not the `except` keyword
    "F405": ("name", "superset"),   # __all__ entries at each listed string; `del` in a branch unbinds
    "F822": ("name", "equal"),      # at each listed string, not at the assignment
    "F402": ("exact", "subset"),    # loop variables only, not any binding inside a loop
    "F507": ("exact", "superset"),  # a single operand that is no tuple is one substitution
    "F541": ("exact", "superset"),  # each f-part of an implicit concatenation
    "F601": ("exact", "subset"),    # the repetition only, whatever the values
    "F632": ("exact", "superset"),  # list, dict and set displays are literals too
    "F634": ("line", "equal"),      # at the test, not at the statement
    "F722": ("line", "equal"),      # at the string, not at the annotation
    "F823": ("exact", "superset"),  # any read before the assignment, not only the last
    "F901": ("line", "equal"),      # at the raised expression, not at `raise`
    "E401": ("line", "equal"),      # at the statement, not at the comma
    "E701": ("exact", "subset"),    # `class C: ...` is allowed (on one line or a header of several)
    "E711": ("line", "equal"),      # at the None, not at the operator
    "E712": ("line", "equal"),      # at the comparison, not at the operator
    "E713": ("line", "superset"),   # at the comparison, and operands with brackets too
    "E714": ("line", "superset"),
    "E721": ("exact", "superset"),  # built-in class names are types too, not only type()
    "E722": ("exact", "subset"),    # a handler that re-raises is not reported
    "E731": ("exact", "superset"),  # a lambda in brackets or after a semicolon too
    "E741": ("exact", "superset"),  # every stored name, inside tuples and lists too
}

QUOTED = re.compile(r"""['`]([^'`]*)['`]""")
# Names that are never reported as unused or redefined here (pyflakes exempts only "_").
DUMMY = re.compile(r"^(_+|_+[A-Za-z0-9_]*[A-Za-z0-9])$")


def stdlib_dir(version: str, into: str) -> str:
    """The pyodide standard library of `version`, unpacked under `into`."""
    path = os.path.join(HERE, "node_modules", PACKAGES[version], "python_stdlib.zip")
    out = os.path.join(into, "stdlib-" + version)
    with zipfile.ZipFile(path) as z:
        z.extractall(out)
    return out


def python_files(root: str) -> list[str]:
    found = []
    for base, _dirs, files in os.walk(root):
        found += [os.path.join(base, f) for f in files if f.endswith(".py")]
    return sorted(found)


def sample(files: list[str], count: int) -> list[str]:
    """Every n-th file, so the sample spreads over the whole library."""
    if count <= 0 or count >= len(files):
        return files
    step = len(files) / count
    return [files[int(i * step)] for i in range(count)]


def parse_rows(text: str) -> set[tuple]:
    """(path, line, column, code, quoted name) of every finding line."""
    rows = set()
    for line in text.splitlines():
        parts = line.split(":", 3)
        if len(parts) < 4:
            continue
        path, row, col, rest = parts
        code, _, message = rest.strip().partition(" ")
        quoted = QUOTED.search(message)
        name = quoted.group(1) if quoted else ""
        # pyflakes reports a star import nobody needs as an unused import named "m.*";
        # star imports make no bindings here.
        if code == "F401" and name.endswith(".*"):
            continue
        # Relative imports are named without their leading dots; an alias is compared
        # by the module it names (pyflakes leaves out " as b" when b is the last part).
        if code in ("F401", "F811"):
            name = name.lstrip(".").split(" as ")[0]
        if code in ("F811", "F841") and DUMMY.match(name):
            continue
        # pyflakes checks no __all__ of a package's __init__.py; here only the names
        # that are no submodule beside it are reported.
        if code == "F822" and os.path.basename(path) == "__init__.py":
            continue
        if row.isdigit() and col.isdigit():
            rows.add((path, int(row), int(col), code, name))
    return rows


GRAMMAR = re.compile(r"(?:stdlib-|python)(3\.1[2-4])")


def grammar_of(path: str) -> str:
    """The grammar a library file is written for: that of the library it comes from."""
    m = GRAMMAR.search(path)
    return m.group(1) if m else "3.12"


def run_ours(files: list[str], jobs: int = 2) -> tuple[set[tuple], set[str]]:
    """Our findings, each library under its own grammar, and the files we decline (they do
    not compile under that grammar, or are not UTF-8: the host's CPython reports them)."""
    rows, declined = set(), set()
    groups = collections.defaultdict(list)
    for f in files:
        groups[grammar_of(f)].append(f)
    for grammar, group in sorted(groups.items()):
        proc = subprocess.run([twc_path(), "lint", "--grammar", grammar, "--select", ",".join(CODES + ["TW002"]),
                               "--jobs", str(jobs)] + group, capture_output=True, text=True)
        found = parse_rows(proc.stdout)
        declined |= {r[0] for r in found if r[3] == "TW002"}
        declined |= {line.rsplit(": ", 1)[0] for line in proc.stderr.splitlines()
                     if line.endswith(": does not compile, not linted")}
        rows |= {r for r in found if r[3] != "TW002"}
    return rows, declined


def run_flake8(files: list[str], jobs: int = 2) -> tuple[set[tuple], set[str]]:
    """flake8's findings, and the files it could not parse (dropped from the comparison)."""
    proc = subprocess.run([sys.executable, "-m", "flake8", "--isolated", "-j", str(jobs),
                           "--select", ",".join(CODES + ["E999"]),
                           "--format", "%(path)s:%(row)d:%(col)d: %(code)s %(text)s"] + files,
                          capture_output=True, text=True)
    # pyflakes counts columns in UTF-8 bytes, pycodestyle and we in characters.
    rows = {(p, line, char_column(p, line, col) if code.startswith("F") else col, code, name)
            for p, line, col, code, name in parse_rows(proc.stdout)}
    broken = {r[0] for r in rows if r[3] == "E999"}
    return {r for r in rows if r[3] != "E999"}, broken


def run_ruff(files: list[str]) -> set[tuple]:
    proc = subprocess.run([sys.executable, "-m", "ruff", "check", "--isolated", "--no-cache", "--preview",
                           "--select", ",".join(CODES), "--output-format", "json", "--exit-zero"] + files,
                          capture_output=True, text=True)
    rows = set()
    for d in json.loads(proc.stdout or "[]"):
        if d.get("code") and d.get("location"):
            rows.add((d["filename"], d["location"]["row"], d["location"]["column"], d["code"], ""))
    return rows


def source_line(path: str, line: int) -> str:
    return linecache.getline(path, line)


def char_column(path: str, line: int, byte_column: int) -> int:
    text = source_line(path, line)
    if text.isascii():
        return byte_column
    return len(text.encode()[:byte_column - 1].decode(errors="ignore")) + 1


def file_text(path: str) -> str:
    return "".join(linecache.getlines(path))


def declared_global(path: str, name: str) -> bool:
    """Some function of the file declares `name` global or nonlocal."""
    return re.search(r"^\s*(global|nonlocal)\s[^#\n]*\b%s\b" % re.escape(name), file_text(path), re.M) is not None


def name_line(path: str, line: int, name: str) -> int:
    """The line, from `line` on, of an import statement's `name` (its last part)."""
    word = re.compile(r"\b%s\b" % re.escape(name.rsplit(".", 1)[-1]))
    for n in range(line, line + 100):
        text = source_line(path, n)
        if word.search(text.split("#", 1)[0]):
            return n
        if not text:
            break
    return line


def rebound_later(path: str, line: int, name: str) -> bool:
    """`import a.b` whose first part `a` the file binds again after that line."""
    first = name.split(".", 1)[0]
    later = "".join(linecache.getlines(path)[line:])
    return re.search(r"^\s*(import\s+%s\b|def\s+%s\b|%s\s*=)" % ((re.escape(first),) * 3), later, re.M) is not None


def exported_by_call(path: str, name: str) -> bool:
    return re.search(r"__all__\.(extend|append)\([^)]*['\"]%s['\"]" % re.escape(name.rsplit(".", 1)[-1]),
                     file_text(path)) is not None


def percent_left(path: str, line: int, col: int) -> str:
    return source_line(path, line)[col - 1:]


@functools.lru_cache(maxsize=8)
def syntax_tree(path: str) -> ast.Module:
    return ast.parse(file_text(path))


def repeats_its_value(path: str, line: int, col: int) -> bool:
    """The dictionary key at (line, col) repeats an earlier key with an equal value."""
    offset = len(source_line(path, line)[:col - 1].encode())
    for d in ast.walk(syntax_tree(path)):
        if not isinstance(d, ast.Dict):
            continue
        for i, k in enumerate(d.keys):
            if k is not None and (k.lineno, k.col_offset) == (line, offset):
                return any(e is not None and ast.dump(e) == ast.dump(k) and ast.dump(v) == ast.dump(d.values[i])
                           for e, v in zip(d.keys[:i], d.values[:i]))
    return False


BUILTIN_NAMES = set(dir(builtins)) | {"__file__", "__annotations__", "__builtins__", "__path__", "__cached__",
                                      "__dict__", "WindowsError"}

# Classes of difference that the rules of this tool make on purpose, each a predicate on
# one row (path, line, column, code, name) of the side that has it alone; the reasons
# and an example of each are in compat_differences.md.
PEER_BY_DESIGN = {
    # pycodestyle also flags an attribute named l, O or I, and the alias of an import.
    "E741": lambda p, line, col, name: (source_line(p, line)[:col - 1].rstrip().endswith(".")
                                        or source_line(p, line).lstrip().startswith(("import ", "from "))),
    # flake8 places an unused import at its statement, so a suppression comment on the
    # name's own line of a wrapped import does not reach it there.
    # The names the file adds to __all__ through extend or append are exported too.
    "F401": lambda p, line, col, name: ("noqa" in source_line(p, name_line(p, line, name))
                                        or exported_by_call(p, name)),
    # pyflakes reports undefined names read before the file's first global declaration
    # of the name as star-import names; the declaration defines it for the whole module.
    "F405": lambda p, line, col, name: declared_global(p, name),
    # pyflakes reports a del of a builtin or module attribute name.
    "F821": lambda p, line, col, name: (source_line(p, line).lstrip().startswith("del ")
                                        and name in BUILTIN_NAMES),
    # pyflakes reports a read of another name (`datetime_module`, an alias of the same
    # module) as the read before assignment.
    "F823": lambda p, line, col, name: not re.match(r"%s\b" % re.escape(name), source_line(p, line)[col - 1:]),
    # pyflakes reports an assignment after `del` of a declared global as an unused local,
    # and one whose del stands inside a loop or branch.
    "F841": lambda p, line, col, name: (declared_global(p, name)
                                        or re.search(r"^\s*del\s+%s\b" % re.escape(name), file_text(p), re.M)),
    # pyflakes reads a mapping key the text ends inside as an unsupported character.
    "F509": lambda p, line, col, name: re.match(r"""['"][^'"]*%\([^)'"]*['"]""", percent_left(p, line, col)),
}
OURS_BY_DESIGN = {
    # A submodule import replaced by a later binding of its first part is still unused.
    "F401": lambda p, line, col, name: "." in name and rebound_later(p, line, name),
    # pyflakes drops every undefined-name report of a name that some function declares
    # global or nonlocal, wherever it is read.
    "F821": lambda p, line, col, name: declared_global(p, name),
    # A handler's name that its body rebinds before reading is unused: pyflakes looks
    # at whatever the name is bound to when the handler ends.
    "F841": lambda p, line, col, name: (source_line(p, line).lstrip().startswith("except") and any(
        re.match(r"\s*%s\s*=[^=]" % re.escape(name), source_line(p, n)) for n in range(line + 1, line + 20))),
    # Repeated keys are reported whatever the values; pyflakes only when they differ.
    "F601": lambda p, line, col, name: repeats_its_value(p, line, col),
    # %-formats: bytes are checked too; a mapping key the text ends inside is an
    # incomplete format; a single operand that is no tuple is one substitution.
    "F501": lambda p, line, col, name: re.match(r"""['"][^'"]*%\([^)'"]*['"]""", percent_left(p, line, col)),
    "F509": lambda p, line, col, name: re.match(r"[bB]", percent_left(p, line, col)),
}


def by_design(rows: set[tuple], table: dict) -> set[tuple]:
    return {r for r in rows if r[3] in table and table[r[3]](r[0], r[1], r[2], r[4])}


def compare_corpus(files: list[str], jobs: int = 2) -> tuple[dict[str, dict], list[str]]:
    """compare() of flake8 and us on `files`, leaving out the files either side cannot
    read (flake8's E999, our declined files) and the peer findings left out by design."""
    peer, broken = run_flake8(files, jobs)
    ours, declined = run_ours([f for f in files if f not in broken], jobs)
    left_out = broken | declined
    files = [f for f in files if f not in left_out]
    peer = {r for r in peer if r[0] not in left_out}
    ours = {r for r in ours if r[0] not in left_out}
    return compare(ours, peer), files


def keyed(rows: set[tuple], key: str) -> set[tuple]:
    if key == "exact":
        return {r[:4] for r in rows}
    if key == "line":
        return {(p, line, 0, code) for p, line, _col, code, _name in rows}
    return {(p, 0, 0, code, name) for p, _line, _col, code, name in rows}


def compare(ours: set[tuple], peer: set[tuple], *, how: dict | None = None, peer_by_design: dict | None = None,
            ours_by_design: dict | None = None) -> dict[str, dict]:
    """Per code: counts, agreement, and the differences that COMPARE (or `how`) does not
    allow, less those the by-design predicates recognise."""
    how = COMPARE if how is None else how
    peer_by_design = PEER_BY_DESIGN if peer_by_design is None else peer_by_design
    ours_by_design = OURS_BY_DESIGN if ours_by_design is None else ours_by_design
    by_ours, by_peer = collections.defaultdict(set), collections.defaultdict(set)
    for r in ours:
        by_ours[r[3]].add(r)
    for r in peer:
        by_peer[r[3]].add(r)
    result = {}
    for code in CODES:
        key, relation = how.get(code, ("exact", "equal"))
        a, b = keyed(by_ours[code], key), keyed(by_peer[code], key)
        only_ours = a - b if relation in ("equal", "subset") else set()
        only_peer = b - a if relation in ("equal", "superset") else set()
        designed = len(only_ours) + len(only_peer)
        only_ours -= keyed(by_design(by_ours[code], ours_by_design), key)
        only_peer -= keyed(by_design(by_peer[code], peer_by_design), key)
        designed -= len(only_ours) + len(only_peer)
        result[code] = {"ours": len(by_ours[code]), "peer": len(by_peer[code]), "both": len(a & b),
                        "key": key, "relation": relation, "by_design": designed,
                        "only_ours": sorted(only_ours), "only_peer": sorted(only_peer)}
    return result


def report(result: dict[str, dict], ruff: set[tuple] | None = None) -> str:
    lines = ["code   ours   flake8  agree  key/relation       by-design  unexplained" + ("   ruff" if ruff is not None else "")]
    ruff_counts = collections.Counter(r[3] for r in ruff or ())
    for code, r in result.items():
        if not (r["ours"] or r["peer"] or ruff_counts[code]):
            continue
        extra = len(r["only_ours"]) + len(r["only_peer"])
        line = "%-5s %6d %8d %6d  %-18s %9d %12d" % (code, r["ours"], r["peer"], r["both"],
                                                      r["key"] + "/" + r["relation"], r["by_design"], extra)
        if ruff is not None:
            line += " %6d" % ruff_counts[code]
        lines.append(line)
    return "\n".join(lines)


def corpus_files(full: bool, tmp: str, count: int) -> list[str]:
    if not full:
        return sample(python_files(stdlib_dir("3.13", tmp)), count)
    files = []
    for version in PACKAGES:
        files += python_files(stdlib_dir(version, tmp))
    root = subprocess.run(["pyenv", "root"], capture_output=True, text=True).stdout.strip()
    for v in ("3.12.1", "3.13.0"):
        lib = os.path.join(root, "versions", v, "lib", "python" + v.rsplit(".", 1)[0])
        if os.path.isdir(lib):
            files += [f for f in python_files(lib) if "site-packages" not in f]
    return files


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--full", action="store_true", help="every stdlib and native library, not a sample")
    ap.add_argument("--count", type=int, default=300, help="files in the sample")
    ap.add_argument("--show", metavar="CODES", help="list the unexplained differences of these codes (comma-separated)")
    ap.add_argument("--ruff", action="store_true", help="also count ruff's findings per code")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        files = corpus_files(args.full, tmp, args.count)
        result, files = compare_corpus(files)
        print("%d files" % len(files))
        print(report(result, run_ruff(files) if args.ruff else None))
        for code in (args.show or "").split(","):
            if code not in result:
                continue
            for row in result[code]["only_ours"]:
                print("%s ours only: %s:%d:%d %s" % ((code,) + row[:3] + (row[4:] or ("",))))
            for row in result[code]["only_peer"]:
                print("%s peer only: %s:%d:%d %s" % ((code,) + row[:3] + (row[4:] or ("",))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
