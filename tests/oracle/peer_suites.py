"""The compatibility lint against the peers' own test suites. Each case is one source
text with the findings the peer gives it, compared with `twc lint` on codes and lines:

- every `self.flakes(source, *messages)` call of pyflakes' tests (its pinned sdist,
  downloaded from PyPI), the message classes turned into codes by flake8's own table
  and placed at the lines pyflakes reports them on;
- every `Okay:`/`Exxx:` example in the docstrings of pycodestyle's checks, as pycodestyle
  reports it under flake8 (a suppression comment covers its own line);
- with --pycodestyle-data, every `#:` section of the files of pycodestyle's testing/data
  directory (its source repository; the sdist does not carry it).

Only the codes this tool has are compared. A case whose source CPython refuses to compile
is declined here (the host reports the SyntaxError), which compat_differences.md lists;
so is every difference of a class compat_peers.COMPARE or its predicates name.

    python3 tests/oracle/peer_suites.py                    # every case, a summary
    python3 tests/oracle/peer_suites.py --show             # and each disagreeing case
    python3 tests/oracle/peer_suites.py --pycodestyle-data DIR

A sample is what tests/oracle/test_peer_suites.py runs in CI.
"""

from __future__ import annotations

import argparse
import ast
import collections
import contextlib
import dataclasses
import glob
import importlib
import inspect
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import compat_peers  # noqa: E402
from twc import twc_path  # noqa: E402

PYFLAKES = "pyflakes==3.4.0"
PYCODESTYLE = "pycodestyle==2.14.0"
FLAKE8 = "flake8==7.3.0"  # its table of pyflakes codes
GRAMMAR = "3.12"


@dataclasses.dataclass
class Case:
    """One source text and what the peer reports on it: (code, line, column, name) rows."""
    suite: str
    name: str
    source: str
    peer: list[tuple]
    filename: str = "case.py"


def sdist(pin: str, cache: str) -> str:
    """The unpacked sdist of `pin` (downloaded once into `cache`)."""
    name, version = pin.split("==")
    root = os.path.join(cache, "%s-%s" % (name, version))
    if not os.path.isdir(root):
        os.makedirs(cache, exist_ok=True)
        archive = glob.glob(os.path.join(cache, "%s-%s.tar.gz" % (name, version)))
        if not archive:
            subprocess.run([sys.executable, "-m", "pip", "download", "-q", "--disable-pip-version-check",
                            "--no-deps", "--no-binary", ":all:", "-d", cache, pin], check=True)
            archive = glob.glob(os.path.join(cache, "%s-%s.tar.gz" % (name, version)))
        with tarfile.open(archive[0]) as tar:
            if hasattr(tarfile, "data_filter"):
                tar.extractall(cache, filter="data")
            else:
                tar.extractall(cache)
    return root


def default_cache() -> str:
    return os.environ.get("TW_PEER_SDISTS") or os.path.join(tempfile.gettempdir(), "tidewright-peer-sdists")


# --- pyflakes -------------------------------------------------------------------------

def flake8_codes() -> dict[str, str]:
    """pyflakes' message class name -> code, as flake8 maps them."""
    from flake8.plugins.pyflakes import FLAKE8_PYFLAKES_CODES
    return dict(FLAKE8_PYFLAKES_CODES)


def pyflakes_cases(cache: str) -> list[Case]:
    """Runs pyflakes' test suite with its `flakes` helper recording each call: the source,
    and pyflakes' own messages when they are the ones the test expects."""
    root = sdist(PYFLAKES, cache)
    sys.path.insert(0, root)
    for mod in [m for m in sys.modules if m == "pyflakes" or m.startswith("pyflakes.")]:
        del sys.modules[mod]
    harness = importlib.import_module("pyflakes.test.harness")
    checker = importlib.import_module("pyflakes.checker")
    codes = flake8_codes()
    cases: list[Case] = []
    original = harness.TestCase.flakes

    def recording(self, input, *expected, **kw):
        test = "%s.%s" % (type(self).__name__, self._testMethodName)
        segment = kw.get("is_segment")
        try:
            tree = ast.parse(textwrap.dedent(input))
        except SyntaxError:
            tree = None
        # flake8 checks whole files without doctests; segments and doctest runs are
        # the library's own API.
        if tree is not None and not segment and not self.withDoctest:
            w = checker.Checker(tree, **kw)
            got = sorted(type(m).__name__ for m in w.messages)
            if got == sorted(e.__name__ for e in expected):
                peer = [(codes.get(type(m).__name__, type(m).__name__), m.lineno, m.col + 1,
                         str(m.message_args[0]) if m.message_args else "") for m in w.messages]
                cases.append(Case("pyflakes", test, textwrap.dedent(input), peer,
                                  os.path.basename(kw.get("filename", "case.py"))))
        return original(self, input, *expected, **kw)

    harness.TestCase.flakes = recording
    try:
        suite = unittest.TestSuite()
        for path in sorted(glob.glob(os.path.join(root, "pyflakes", "test", "test_*.py"))):
            name = os.path.splitext(os.path.basename(path))[0]
            if name == "test_api":
                continue
            suite.addTests(unittest.defaultTestLoader.loadTestsFromName("pyflakes.test." + name))
        with open(os.devnull, "w") as null:
            unittest.TextTestRunner(stream=null, verbosity=0).run(suite)
    finally:
        harness.TestCase.flakes = original
        sys.path.remove(root)
    return cases


# --- pycodestyle ----------------------------------------------------------------------

EXAMPLE = re.compile(r"\b(Okay|[EW]\d{3}): (.*)")


def pycodestyle_module():
    import pycodestyle
    return pycodestyle


def pycodestyle_rows(source: str) -> list[tuple]:
    pycodestyle = pycodestyle_module()
    rows = []

    class Report(pycodestyle.BaseReport):
        def error(self, line_number, offset, text, check):
            rows.append((text[:4], line_number, offset + 1, ""))
            return super().error(line_number, offset, text, check)

    # As flake8 runs it: a suppression comment silences the findings of its own line,
    # not the whole logical line as pycodestyle alone does.
    style = pycodestyle.StyleGuide(quiet=True, select=compat_peers.E_CODES, reporter=Report)
    lines = source.splitlines(True)
    saved, pycodestyle.noqa = pycodestyle.noqa, lambda text: None
    try:
        pycodestyle.Checker(lines=lines, options=style.options, report=style.options.report).check_all()
    finally:
        pycodestyle.noqa = saved
    return [r for r in rows if not suppressed(lines[r[1] - 1] if r[1] <= len(lines) else "", r[0])]


NOQA = re.compile(r"#\s*noqa(?::\s?(?P<codes>[A-Z][0-9]+(?:[,\s]+[A-Z][0-9]+)*))?", re.I)


def suppressed(line: str, code: str) -> bool:
    m = NOQA.search(line)
    return bool(m) and (not m.group("codes") or any(code.startswith(c) for c in re.split(r"[,\s]+", m.group("codes"))))


def docstring_cases() -> list[Case]:
    """Every example of pycodestyle's check docstrings, `\\n` and `\\t` read as in its
    own self-test."""
    pycodestyle = pycodestyle_module()
    cases = []
    for group in pycodestyle._checks.values():
        for check in group:
            for i, m in enumerate(EXAMPLE.finditer(check.__doc__ or "")):
                source = "\n".join((*m.group(2).replace(r"\t", "\t").split(r"\n"), ""))
                cases.append(Case("docstring", "%s@%d %s" % (check.__name__, i, m.group(1)), source,
                                  pycodestyle_rows(source)))
    return cases


def data_cases(directory: str) -> list[Case]:
    """Every `#:` section of pycodestyle's testing/data files."""
    cases = []
    for path in sorted(glob.glob(os.path.join(directory, "*.py"))):
        with open(path, encoding="utf-8", newline="") as f:
            lines = f.read().splitlines(True)
        starts = [i for i, line in enumerate(lines) if line.startswith("#:")] + [len(lines)]
        for a, b in zip(starts, starts[1:]):
            source = "".join(lines[a + 1:b])
            cases.append(Case("data", "%s:%d %s" % (os.path.basename(path), a + 1, lines[a][2:].strip()),
                              source, pycodestyle_rows(source)))
    return cases


# --- our side and the comparison ------------------------------------------------------

def run_ours(cases: list[Case], tmp: str, codes: list[str]) -> tuple[list[list[tuple]], list[bool], list[str]]:
    """Our rows for each case, whether we declined it, and the path each case was linted at."""
    paths = []
    for i, case in enumerate(cases):
        directory = os.path.join(tmp, "c%d" % i)
        os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, case.filename)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(case.source)
        paths.append(path)
    rows: dict[str, list[tuple]] = collections.defaultdict(list)
    declined = set()
    for chunk in range(0, len(paths), 500):
        group = paths[chunk:chunk + 500]
        proc = subprocess.run([twc_path(), "lint", "--grammar", GRAMMAR, "--select", ",".join(codes + ["TW002"]),
                               "--jobs", "2"] + group, capture_output=True, text=True)
        for path, line, col, code, name in finding_rows(proc.stdout):
            if code == "TW002":
                declined.add(path)
            else:
                rows[path].append((code, line, col, name))
        declined |= {line.rsplit(": ", 1)[0] for line in proc.stderr.splitlines()
                     if line.endswith(": does not compile, not linted")}
    return [rows[p] for p in paths], [p in declined for p in paths], paths


def finding_rows(text: str) -> list[tuple]:
    """(path, line, column, code, quoted name) of every finding line, none left out."""
    rows = []
    for line in text.splitlines():
        m = re.match(r"(.*):(\d+):(\d+): (\w+) (.*)$", line)
        if m:
            quoted = compat_peers.QUOTED.search(m.group(5))
            rows.append((m.group(1), int(m.group(2)), int(m.group(3)), m.group(4), quoted.group(1) if quoted else ""))
    return rows


def compiles(source: str) -> bool:
    try:
        compile(source, "case.py", "exec", dont_inherit=True)
    except (SyntaxError, ValueError):
        return False
    return True


@dataclasses.dataclass
class Verdict:
    case: Case
    ours: list[tuple]
    verdict: str           # "agree", "declined", "listed" or "differ"
    detail: str = ""


def as_rows(path: str, rows: list[tuple]) -> set[tuple]:
    """compat_peers' rows (path, line, column, code, name), normalised as it does: star
    imports are no unused imports here, imports are named without leading dots or alias,
    and dummy names are never unused or redefined."""
    out = set()
    for code, line, col, name in rows:
        if code == "F401" and name.endswith("*"):
            continue
        if code in ("F401", "F811"):
            name = name.lstrip(".").split(" as ")[0]
        if code in ("F811", "F841") and compat_peers.DUMMY.match(name):
            continue
        out.add((path, line, col, code, name))
    return out


def statement_at(path: str, line: int) -> ast.stmt | None:
    """The innermost statement that starts on `line`."""
    found = None
    for node in ast.walk(compat_peers.syntax_tree(path)):
        if isinstance(node, ast.stmt) and node.lineno == line:
            found = node
    return found


def chained_unpacking(path: str, line: int) -> bool:
    """An assignment with several targets, a tuple or list among them, or one whose
    target unpacks with a starred name."""
    s = statement_at(path, line)
    if not isinstance(s, ast.Assign):
        return False
    tuples = [t for t in s.targets if isinstance(t, (ast.Tuple, ast.List))]
    starred = any(isinstance(e, ast.Starred) for t in tuples for e in t.elts)
    return bool(tuples) and (len(s.targets) > 1 or starred)


def line_text(path: str, line: int) -> str:
    return compat_peers.source_line(path, line)


# The classes of compat_differences.md that the peers' suites reach beyond those of
# compat_peers, each a predicate on a row (path, line, column, name) of the side that
# has it alone.
SUITE_PEER_BY_DESIGN = dict(compat_peers.PEER_BY_DESIGN, **{
    # A comprehension's variable lives in the comprehension's scope; an exception name
    # shadowing an unused import leaves the import unused (F401), not redefined.
    "F811": lambda p, line, col, name: bool(
        re.search(r"[\[({][^\])}]*\bfor\s+%s\b" % re.escape(name), line_text(p, line))
        or re.search(r"\bexcept\b.*\bas\s+%s\b" % re.escape(name), line_text(p, line))),
    # Starred unpacking binds unpacked names, never reported as unused locals.
    "F841": lambda p, line, col, name: (compat_peers.PEER_BY_DESIGN["F841"](p, line, col, name)
                                        or chained_unpacking(p, line)),
    # `not x is not y` and `not x is y is not z` are no single identity test.
    "E714": lambda p, line, col, name: bool(re.search(r"\bnot\b.*\bis\s+not\b|\bis\b.*\bis\b",
                                                      line_text(p, line))),
})
SUITE_OURS_BY_DESIGN = dict(compat_peers.OURS_BY_DESIGN, **{
    # The unused import an exception name shadows is reported as unused.
    "F401": lambda p, line, col, name: (compat_peers.OURS_BY_DESIGN["F401"](p, line, col, name) or bool(
        re.search(r"\bexcept\b.*\bas\s+%s\b" % re.escape(name.rsplit(".", 1)[-1]), compat_peers.file_text(p)))),
    # A `del` inside a branch unbinds the name; a declared global is defined everywhere.
    "F821": lambda p, line, col, name: (compat_peers.OURS_BY_DESIGN["F821"](p, line, col, name) or bool(
        re.search(r"^\s+del\W+%s\b" % re.escape(name), compat_peers.file_text(p), re.M))),
    # A package's __init__.py lists only what it binds or has beside it.
    "F822": lambda p, line, col, name: os.path.basename(p) == "__init__.py",
    # A pairwise assignment in a chain still binds each name from its value.
    "F841": lambda p, line, col, name: (compat_peers.OURS_BY_DESIGN["F841"](p, line, col, name)
                                        or chained_unpacking(p, line)),
    # The checks go on after the first verdict: F523 besides F525, F506 besides F508.
    "F523": lambda p, line, col, name: bool(re.search(r"\{\}.*\{\d|\{\d.*\{\}", line_text(p, line))),
    "F506": lambda p, line, col, name: bool(re.search(r"%\([^)]*\)[#0 +-]*\*", line_text(p, line))),
    # A bracketed True or False is compared too.
    "E712": lambda p, line, col, name: bool(re.search(r"(True|False)\s*\)\s*[=!]=|[=!]=\s*\(\s*(True|False)",
                                                      line_text(p, line))),
})


def judge(case: Case, ours: list[tuple], declined: bool, path: str, codes: set[str]) -> Verdict:
    peer = [r for r in case.peer if r[0] in codes]
    if declined:
        # We decline only what CPython refuses; then the host reports the SyntaxError.
        return Verdict(case, [], "declined" if not compiles(case.source) else "differ", "declined")
    if collections.Counter(r[:2] for r in peer) == collections.Counter(r[:2] for r in ours):
        return Verdict(case, ours, "agree")
    # Compared on lines: exact keys become line keys.
    how = {code: ("line" if k == "exact" else k, rel)
           for code in compat_peers.CODES for k, rel in [compat_peers.COMPARE.get(code, ("exact", "equal"))]}
    result = compat_peers.compare(as_rows(path, ours), as_rows(path, peer), how=how,
                                  peer_by_design=SUITE_PEER_BY_DESIGN, ours_by_design=SUITE_OURS_BY_DESIGN)
    extra = {c: (r["only_ours"], r["only_peer"]) for c, r in result.items() if r["only_ours"] or r["only_peer"]}
    if not extra:
        return Verdict(case, ours, "listed")
    return Verdict(case, ours, "differ", "; ".join("%s ours %s peer %s" % (c, [x[1:] for x in a], [x[1:] for x in b])
                                                   for c, (a, b) in sorted(extra.items())))


def our_codes(suite: str) -> list[str]:
    """The codes this tool has of the suite's peer."""
    return compat_peers.F_CODES + ["F406", "F842"] if suite == "pyflakes" else compat_peers.E_CODES


def evaluate(cases: list[Case]) -> list[Verdict]:
    codes = our_codes(cases[0].suite if cases else "pyflakes")
    with tempfile.TemporaryDirectory() as tmp:
        ours, declined, paths = run_ours(cases, tmp, codes)
        return [judge(c, o, d, p, set(codes)) for c, o, d, p in zip(cases, ours, declined, paths)]


def summary(label: str, verdicts: list[Verdict]) -> str:
    n = collections.Counter(v.verdict for v in verdicts)
    total = len(verdicts) or 1
    strict = n["agree"]
    reasoned = n["agree"] + n["listed"] + n["declined"]
    return ("%-22s %5d cases: %5d agree (%.1f%%); with listed differences and declined programs %5d (%.1f%%);"
            " %d differ" % (label, len(verdicts), strict, 100.0 * strict / total, reasoned,
                            100.0 * reasoned / total, n["differ"]))


def sample(cases: list[Case], count: int) -> list[Case]:
    return compat_peers.sample(cases, count)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--show", action="store_true", help="print each disagreeing case")
    ap.add_argument("--pycodestyle-data", metavar="DIR", help="pycodestyle's testing/data directory")
    ap.add_argument("--cache", default=default_cache(), help="where the peers' sdists are kept")
    args = ap.parse_args()
    suites = [("pyflakes tests", pyflakes_cases(args.cache)), ("pycodestyle docstrings", docstring_cases())]
    if args.pycodestyle_data:
        suites.append(("pycodestyle data", data_cases(args.pycodestyle_data)))
    for label, cases in suites:
        verdicts = evaluate(cases)
        print(summary(label, verdicts))
        if args.show:
            for v in verdicts:
                if v.verdict == "differ":
                    print("--- %s %s: %s\n    peer %s\n    ours %s\n%s" % (
                        v.case.suite, v.case.name, v.detail, sorted(v.case.peer), sorted(v.ours),
                        textwrap.indent(v.case.source.rstrip("\n"), "    | ")))
    return 0


if __name__ == "__main__":
    with contextlib.suppress(BrokenPipeError):
        sys.exit(main())
