"""Pathological input through check_source (and `twc check-syntax`, when the TWC
variable names a twc that has it): huge, deep, long. Each case runs in a fresh
process (a crash there fails the case instead of the test run) and must
- come back with an answer (rows, or None when the core declines);
- decline whenever CPython of the module's grammar refuses the source (by its limits:
  more than 200 open brackets, more than 100 indentation levels, more than 149 nested
  f-strings, a MemoryError when its parser's stack of 6000 rule calls overflows (a
  bracket costs it about 28, a lambda 2), or a RecursionError when its compiler walks
  a tree some thousands of levels deep): the core never answers with findings for a
  file that cannot run;
- use memory in proportion to the input.
The host fallback is replaced by one that answers None, so the measured memory is
the core's alone and None means "declined"."""

import functools
import json
import os
import subprocess
import sys
import textwrap

import pytest

import tidewright_core as core

MB = 1 << 20
# Peak memory the core may add to the interpreter's for one file: its 64 MiB analysis
# stack and some slack, plus this many bytes per byte of source.
BASE_BYTES = 128 * MB
BYTES_PER_SOURCE_BYTE = 64

RECORD = '''
class Record{0}(Base):
    """A record with a few fields."""

    def __init__(self, name, values=None, *, strict=False):
        self.name = name
        self.values = [v * 2 for v in (values or []) if v is not None]

    def total(self):
        return sum(self.values) + len(self.name) if self.name else {{k: v for k, v in []}}
'''


def nested_blocks(n, indent=" "):
    return "".join(indent * i + "if a:\n" for i in range(n)) + indent * n + "pass\n"


def nested_fstrings(n):
    quotes = ["'", '"']
    opened = "".join("f" + quotes[i % 2] + "{" for i in range(n))
    closed = "".join("}" + quotes[i % 2] for i in reversed(range(n)))
    return "x = " + opened + "1" + closed + "\n"


# name -> (generator of source text, sizes). Sizes straddle CPython's limits where it
# has them, and go far beyond.
GENERATORS = {
    "nested brackets": (lambda n: "x = " + "(" * n + "1" + ")" * n + "\n", [200, 201, 1_000_000]),
    "nested lists": (lambda n: "x = " + "[" * n + "]" * n + "\n", [200, 201, 1_000_000]),
    "unclosed brackets": (lambda n: "x = " + "(" * n + "\n", [1_000_000]),
    "operator chain": (lambda n: "x = " + "+".join(["a"] * n) + "\n", [1000, 3000, 1_000_000]),
    "power chain": (lambda n: "x = " + "**".join(["a"] * n) + "\n", [1000, 3000, 1_000_000]),
    "comparison chain": (lambda n: "x = " + "<".join(["a"] * n) + "\n", [1_000_000]),
    "boolean chain": (lambda n: "x = " + " and ".join(["a"] * n) + "\n", [1_000_000]),
    "unary chain": (lambda n: "x = " + "-" * n + "1\n", [1000, 3000, 1_000_000]),
    "not chain": (lambda n: "x = " + "not " * n + "a\n", [3000, 1_000_000]),
    "attribute chain": (lambda n: "x = a" + ".b" * n + "\n", [3000, 1_000_000]),
    "call chain": (lambda n: "x = a" + "()" * n + "\n", [3000, 1_000_000]),
    "lambda chain": (lambda n: "x = " + "lambda: " * n + "1\n", [3000, 100_000]),
    "conditional chain": (lambda n: "x = " + "1 if a else " * n + "1\n", [3000, 100_000]),
    "elif chain": (lambda n: "if a: pass\n" + "elif a: pass\n" * n, [3000, 100_000]),
    # Brackets are expensive for CPython's parser: after 200 of them a chain of a few
    # hundred more levels already overflows its stack, at a modest tree height.
    "brackets then lambdas": (lambda n: "x = " + "(" * 200 + "lambda: " * n + "1" + ")" * 200 + "\n",
                              [150, 200, 2000]),
    "negated brackets then lambdas": (lambda n: "x = " + "-(" * 200 + "lambda: " * n + "1" + ")" * 200 + "\n",
                                      [50, 100, 2000]),
    "blocks then lambdas": (lambda n: nested_blocks(99)[:-5] + "x = " + "(" * 100 + "lambda: " * n + "1" +
                            ")" * 100 + "\n", [1000, 1500]),
    "nested blocks": (nested_blocks, [99, 100, 5000]),
    "nested blocks (tabs)": (lambda n: nested_blocks(n, "\t"), [99, 100, 5000]),
    "nested functions": (lambda n: "".join(" " * i + "def f():\n" for i in range(n)) + " " * n + "pass\n",
                         [99, 100, 5000]),
    "nested f-strings": (nested_fstrings, [149, 150, 100_000]),
    "nested format specs": (lambda n: "x = f'{1:" + "{1:" * n + "}" * n + "}'\n", [2, 100_000]),
    "many with items": (lambda n: "with " + ", ".join(["a"] * n) + ": pass\n", [1000]),
    "long line": (lambda n: "x = '" + "a" * n + "'\n", [10_000_000]),
    "long comment line": (lambda n: "#" + "x" * n + "\n", [10_000_000]),
    "long name": (lambda n: "a" * n + " = 1\n", [10_000_000]),
    "many statements on one line": (lambda n: "x = 1; " * n + "\n", [1_000_000]),
    "many string parts": (lambda n: "x = " + " ".join(["'a'"] * n) + "\n", [1_000_000]),
    "many f-string parts": (lambda n: "x = " + " ".join(["f'{a}'"] * n) + "\n", [200_000]),
    "big file": (lambda n: "".join(RECORD.format(i) for i in range(n)), [50 * MB // len(RECORD)]),
}

CASES = [pytest.param(name, n, id=f"{name} {n}") for name, (_, sizes) in GENERATORS.items() for n in sizes]

def assert_cpython_accepts(verdict, what):
    if verdict not in ("ok", None):
        raise AssertionError(f"CPython refuses ({verdict}) but {what}")


# The child: the core's answer with a host fallback that answers None, and the peak
# memory before and after (ru_maxrss, KiB on Linux).
CHILD = """
import json, resource, sys
import tidewright.validation
import tidewright_core
from tidewright.models import Settings
tidewright.validation.compile_error_tuple = lambda text, path: None
source = sys.stdin.buffer.read()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
rows = tidewright_core.check_source("case.py", source, Settings())
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"declined": rows is None, "codes": sorted({r[3] for r in rows or []}),
                  "added": (after - before) * 1024}))
"""

# CPython's verdict, in its own process (deep input must not endanger this one).
VERDICT = """
import sys
source = sys.stdin.buffer.read()
try:
    compile(source, "case.py", "exec")
except (SyntaxError, ValueError, RecursionError, MemoryError) as error:
    print(type(error).__name__, getattr(error, "msg", str(error)))
else:
    print("ok")
"""


@functools.lru_cache(maxsize=None)
def reference_python():
    """An interpreter of the module's grammar: this one when it matches, else a native
    one through pyenv; None when the machine has none."""
    if "%d.%d" % sys.version_info[:2] == core.PYTHON_GRAMMAR:
        return sys.executable
    try:
        root = subprocess.run(["pyenv", "root"], capture_output=True, text=True).stdout.strip()
    except OSError:
        return None
    version = core.PYTHON_GRAMMAR
    versions = os.path.join(root, "versions")
    for name in sorted(os.listdir(versions)) if root and os.path.isdir(versions) else []:
        exe = os.path.join(versions, name, "bin", "python" + version)
        if name.startswith(version + ".") and os.access(exe, os.X_OK):
            return exe
    return None


def child_env():
    import tidewright
    path = os.pathsep.join([os.path.dirname(core.__file__), os.path.dirname(os.path.dirname(tidewright.__file__))])
    return dict(os.environ, PYTHONPATH=path)


@functools.lru_cache(maxsize=None)
def cpython_verdict(name, n):
    """"ok" or the kind and message of CPython's refusal of a case; None when no
    interpreter of the module's grammar is at hand."""
    source = GENERATORS[name][0](n).encode()
    reference = reference_python()
    if reference is None:
        return None
    verdict = subprocess.run([reference, "-c", VERDICT], input=source, capture_output=True, timeout=900)
    assert verdict.returncode == 0, verdict.stderr.decode(errors="replace")[-3000:]
    return verdict.stdout.decode().strip()


@pytest.mark.parametrize("name, n", CASES)
def test_pathological_input(name, n):
    source = GENERATORS[name][0](n).encode()
    result = subprocess.run([sys.executable, "-c", CHILD], input=source, capture_output=True,
                            env=child_env(), timeout=900)
    assert result.returncode == 0, result.stderr.decode(errors="replace")[-3000:]
    answer = json.loads(result.stdout)
    limit = BASE_BYTES + BYTES_PER_SOURCE_BYTE * len(source)
    assert answer["added"] <= limit, f"{answer['added'] / MB:.0f} MB for {len(source) / MB:.1f} MB of source"

    if answer["declined"] or len(source) > 20 * MB:
        return  # declining is always sound; CPython is not asked to compile 50 MB here
    assert_cpython_accepts(cpython_verdict(name, n), f"the core answered with {answer['codes']}")


def twc_with_check_syntax():
    twc = os.environ.get("TWC")
    if not twc or not os.access(twc, os.X_OK):
        return None
    answer = subprocess.run([twc, "check-syntax", "--help"], capture_output=True, text=True)
    return twc if answer.returncode == 0 else None


@pytest.mark.parametrize("name, n", CASES)
def test_pathological_input_through_twc(name, n, tmp_path):
    twc = twc_with_check_syntax()
    if twc is None:
        pytest.skip("no twc with check-syntax (TWC names it)")
    source = GENERATORS[name][0](n).encode()
    path = tmp_path / "case.py"
    path.write_bytes(source)
    result = subprocess.run([twc, "check-syntax", "--grammar", core.PYTHON_GRAMMAR, str(path)],
                            capture_output=True, timeout=900)
    # 0: compiles; 1: refused (a syntax or compile error, or declined as too deep).
    assert result.returncode in (0, 1), result.stderr.decode(errors="replace")[-3000:]
    if result.returncode == 1 or len(source) > 20 * MB:
        return
    assert_cpython_accepts(cpython_verdict(name, n), "twc accepts")


# Shapes whose cost once grew with the square of their size (bench/doubling.py measures
# the growth). Here, at a moderate size, each answer is checked for being right.
SCOPES = 20_000


def tc201_positions(text):
    rows = core.lint_files([("case.py", text.encode())], ["TC"], [], 1)[0]
    assert rows is not None
    assert {r[3] for r in rows} <= {"TC201"}, rows[:5]
    return [(r[1], r[2]) for r in rows]


@pytest.mark.parametrize("text, positions", [
    # Many functions of one name: each read of `g` is unresolved, each read of `f` is
    # the module's function.
    ("def f():\n    return f() + g\n" * SCOPES, [(2 * i + 2, 18) for i in range(SCOPES)]),
    # Many functions with annotations and a closure each.
    ("def f(x: int) -> int:\n    def h():\n        return x + g\n    return h\n" * SCOPES,
     [(4 * i + 3, 20) for i in range(SCOPES)]),
    # Many lambdas on one line: every scope has the same name and line.
    ("x = [" + "lambda: u, " * SCOPES + "]\n", [(1, 14 + 11 * i) for i in range(SCOPES)]),
], ids=["functions", "annotated closures", "lambdas on one line"])
def test_many_scopes_resolve(text, positions):
    assert tc201_positions(text) == positions


def dict_display(n):
    return "d = {" + ", ".join(f"'key{i}': {i}" for i in range(n)) + "}\n"


def call_with_keywords(n):
    return "f(" + ", ".join(f"argument{i}=value{i}" for i in range(n)) + ")\n"


@pytest.mark.parametrize("make", [dict_display, call_with_keywords], ids=["dict display", "keyword call"])
@pytest.mark.parametrize("width", [40, 80, 200])
def test_one_long_bracket_wraps(make, width):
    text = make(20_000)
    result = core.format_text(text, "case.py", width=width)
    assert result is not None
    lines = result.splitlines()
    assert max(len(line) for line in lines) <= width
    assert "".join(result.split()) == "".join(text.split())  # only blanks and line breaks moved
    assert core.format_text(result, "case.py", width=width) == result


def test_repeated_keyword_among_thousands():
    # The first keyword that a later one repeats is the one reported, at the repeat.
    names = [f"k{i}" for i in range(20_000)]
    names[15_000] = "k7"
    names[19_000] = "k3"
    text = "f(" + ", ".join(f"{n}=1" for n in names) + ")\n"
    column = len("f(" + ", ".join(f"{n}=1" for n in names[:19_000]) + ", ") + 1
    assert core._syntax_error(text) == (1, column, "keyword argument repeated: k3")


def apply_unified_diff(before, diff):
    """`before` with the hunks of a unified diff applied, each checked line by line."""
    old = before.splitlines(keepends=True)
    out, at = [], 0
    lines = diff.splitlines(keepends=True)[2:]
    for line in lines:
        if line.startswith("@@"):
            start, count = map(int, line.split()[1][1:].split(","))
            start = start - 1 if count else start
            assert start >= at, line
            out += old[at:start]
            at = start
        elif line[0] in " -":
            assert old[at] == line[1:], (at, line)
            at += 1
            if line[0] == " ":
                out.append(line[1:])
        else:
            assert line[0] == "+", line
            out.append(line[1:])
    return "".join(out + old[at:])


@pytest.mark.parametrize("changed_every", [1, 2, 9])
def test_diff_of_many_changed_lines(changed_every, tmp_path):
    twc = os.environ.get("TWC")
    if not twc or not os.access(twc, os.X_OK):
        pytest.skip("no twc (TWC names it)")
    text = "".join(f"x{i}  =  [{i} ,{i}]\n" if i % changed_every == 0 else f"y{i} = {i}\n" for i in range(20_000))
    path = tmp_path / "case.py"
    path.write_text(text)
    result = subprocess.run([twc, "format", "--diff", str(path)], capture_output=True, text=True, timeout=900)
    assert result.returncode == 1, result.stderr
    assert apply_unified_diff(text, result.stdout) == core.format_text(text, "case.py")
