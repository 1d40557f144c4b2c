"""check_files and lint_files: one entry per input in input order, the exact OSError
texts, the host fallback of check_files, the lint road's outcomes (TW002, None, the TC
findings, selection, suppression, the TC202 exemptions), thread-count independence
and several Python threads calling at once."""

import errno
import os
import subprocess
import sys
import threading
from pathlib import Path

import pytest

import tidewright
import tidewright.validation
import tidewright_core as core
from tidewright.models import Settings
from test_pathological import child_env

ROOT = Path(__file__).resolve().parents[2]
TC = ["TC"]


def corpus():
    """Real files of every outcome: findings, no findings, not compiling, undecodable."""
    files = sorted(Path(tidewright.__file__).parent.glob("*.py")) + sorted((ROOT / "samples").glob("*.py"))
    found = []
    for path in files:
        raw = path.read_bytes()
        found.append((path.name, raw))
        found.append(("cut-" + path.name, raw[: len(raw) // 2]))
    found.append(("pkg/__init__.py", b"import os\n"))
    found.append(("undecodable.py", b"x = '\xff'\n"))
    found.append(("nul.py", b"x = 1\x00\n"))
    found.append(("mixed.py", b"import os\ndef f(x=[]):\n    return y\n    pass\nd = {1: 2, 1.0: 3}\n"))
    return found


# ---------------------------------------------------------------------------- check_files

def test_check_files_empty_and_order(tmp_path, settings):
    assert core.check_files([], settings) == []
    names = []
    for i, (name, raw) in enumerate(corpus()):
        path = tmp_path / f"{i:03d}-{name.replace('/', '_')}"
        path.write_bytes(raw)
        names.append(str(path))
    got = core.check_files(names, settings, jobs=2)
    assert got == [core.check_source(p, Path(p).read_bytes(), settings) for p in names]


@pytest.mark.parametrize("make, text", [
    (lambda d: str(d / "missing.py"), f"{os.strerror(errno.ENOENT)} (os error {errno.ENOENT})"),
    (lambda d: str(d), f"{os.strerror(errno.EISDIR)} (os error {errno.EISDIR})"),
    (lambda d: str(d / "a\x00.py"), "file name contained an unexpected NUL byte"),
])
def test_check_files_unreadable(tmp_path, settings, make, text, monkeypatch):
    good = tmp_path / "good.py"
    good.write_bytes(b"x = (\n")
    bad = make(tmp_path)
    asked = []
    monkeypatch.setattr(tidewright.validation, "compile_error_tuple", lambda *a: asked.append(a))
    with pytest.raises(OSError) as raised:
        core.check_files([str(good), bad], settings)
    assert str(raised.value) == f"{bad}: {text}"
    assert asked == []  # nothing was analysed


def test_check_files_unreadable_permission(tmp_path, settings):
    if os.geteuid() == 0:
        pytest.skip("root reads every file")
    path = tmp_path / "secret.py"
    path.write_bytes(b"x = 1\n")
    path.chmod(0)
    with pytest.raises(OSError, match=rf"^{path}: Permission denied \(os error 13\)$"):
        core.check_files([str(path)], settings)


def test_check_files_surrogate_escaped_name(tmp_path, settings):
    raw_name = os.fsencode(str(tmp_path)) + b"/caf\xe9.py"
    with open(raw_name, "wb") as f:
        f.write(b"import os\n")
    name = os.fsdecode(raw_name)  # holds the lone surrogate U+DCE9
    [rows] = core.check_files([name], Settings(select=[]))
    assert rows == []


def test_check_files_host_fallback(tmp_path, settings, monkeypatch):
    paths = []
    for i, raw in enumerate([b"x = 1\n", b"x = (\n", b"def f(:\n"]):
        path = tmp_path / f"f{i}.py"
        path.write_bytes(raw)
        paths.append(str(path))
    calls = []

    def answer(text, path):
        calls.append(path)
        return None if path == paths[2] else (3, 5, "invalid syntax")

    monkeypatch.setattr(tidewright.validation, "compile_error_tuple", answer)
    got = core.check_files(paths, Settings(select=[], ignore=["TW001"]), jobs=3)
    assert got == [[], [(paths[1], 3, 5, "TW001", "error", "invalid syntax")], None]
    assert calls == paths[1:]  # in input order, on the calling thread

    def fail(text, path):
        raise KeyError(path)

    monkeypatch.setattr(tidewright.validation, "compile_error_tuple", fail)
    with pytest.raises(KeyError):
        core.check_files(paths, settings)


# ---------------------------------------------------------------------------- lint_files

def msg202(name):
    return f"Import '{name}' has no lexical read; review exports and side effects."


def msg201(name):
    return f"No lexical binding found for '{name}'; dynamic availability is unverified."


MUTABLE = "Mutable default state is shared across calls."
DUPLICATE = "Duplicate literal dictionary key; earlier key at line {}."
IDENTITY = "Identity comparison uses a non-singleton literal; review whether equality is intended."
BARE = "Bare except also catches process-control exceptions such as KeyboardInterrupt."
AFTER = "Statement follows an unconditional control-flow terminator in this block."
TUPLE = "A nonempty tuple assertion tests the tuple's truthiness, not its first element."
FINALLY = "Control flow leaves finally and can override a pending exception or return."

# (path, source, select, ignore, expected (line, column, code, message) rows or None)
LINT_CASES = [
    ("a.py", b"x = '\xff'\n", [], [], [(1, 1, "TW002", "File is not UTF-8 or declares another encoding.")]),
    ("a.py", b"# coding: latin-1\nx = 1\n", TC, ["TC", "TW"],
     [(1, 1, "TW002", "File is not UTF-8 or declares another encoding.")]),
    ("a.py", b"x = (", TC, [], None),
    ("a.py", b"x = 1\x00", TC, [], None),
    ("a.py", b"def f():\n    nonlocal x\n", TC, [], None),  # a compile error
    ("a.py", b"import os\n", TC, [], [(1, 8, "TC202", msg202("os"))]),
    ("pkg/__init__.py", b"import os\n", TC, [], []),
    ("m.pyi", b"import os\n", TC, [], []),
    (".pyi", b"import os\n", TC, [], [(1, 8, "TC202", msg202("os"))]),
    ("a.py", b"import os\nimport os.path\n", TC, ["TC202"], []),
    ("a.py", b"import os  # noqa: TC202\n", TC, [], []),
    ("a.py", b"import os  # noqa\n", TC, [], []),
    ("a.py", b"import os  # noqa: TC201\n", TC, [], [(1, 8, "TC202", msg202("os"))]),
    ("a.py", b"# ruff: noqa: TC2\nimport os\nprint(y)\ndef f(x=[]): pass\n", TC, [], [(4, 9, "TC101", MUTABLE)]),
    ("a.py", b"import os\ndef f():\n    return os.getcwd()\n", TC, [], []),
    ("a.py", b"import json as json\nimport a.b as c\n", TC, [], [(2, 8, "TC202", msg202("c"))]),
    ("a.py", b"import json\n__all__ = ['json']\n", TC, [], []),
    ("a.py", b"import json\nx = []  # type: List[json.X]\n", TC, [], []),
    ("a.py", b"import json\nx = []  # not a type: json\n", TC, [], [(1, 8, "TC202", msg202("json"))]),
    ("a.py", b"try:\n    import json\nexcept ImportError:\n    json = None\n", TC, [], []),
    ("a.py", b"print(undefined_name)\nprint(len, __file__)\n", TC, [],
     [(1, 7, "TC201", msg201("undefined_name"))]),
    ("a.py", b"x: undefined = 1\ndef f(a: nope) -> nada: pass\n", TC, [], []),
    ("a.py", b"print([x for x in y])\n", TC, [], [(1, 19, "TC201", msg201("y"))]),
    ("a.py", b"def f(a):\n    def g():\n        return a, b\n", TC, [], [(3, 19, "TC201", msg201("b"))]),
    ("a.py", b"class C:\n    def m(self):\n        return super(), __class__\n", TC, [], []),
    ("a.py", b"class C:\n    k = 1\n    v = [k for _ in range(3)]\n", TC, [], [(3, 10, "TC201", msg201("k"))]),
    ("a.py", b"class _Foo:\n    __x = 1\n    def m(self):\n        return __x\n", TC, [],
     [(4, 16, "TC201", msg201("__x"))]),
    ("a.py", b"__x = 1\nclass _Foo:\n    def m(self):\n        return __x\n", TC, [],
     [(4, 16, "TC201", msg201("__x"))]),
    ("a.py", b"_Foo__x = 1\nclass _Foo:\n    def m(self):\n        return __x\n", TC, [], []),
    ("a.py", b"if (n := 1):\n    pass\ndef f():\n    return n\n", TC, [], []),
    ("a.py", b"x = [(y := 1) for _ in ()]\nprint(y)\n", TC, [], []),
    ("a.py", b"print(y)\nfrom m import *\n", TC, [], []),
    ("a.py", b"import os\nprint(y, globals)\n", TC, [], []),
    ("a.py", b"import os\ndef f[T](): pass\n", TC, [], []),
    ("a.py", b"import os\ntype X = int\n", TC, [], []),
    ("a.py", b"def f(x=[], *, y={}, z=()): pass\nf = lambda x={}: x\ng = lambda: [].x\n", TC, [],
     [(1, 9, "TC101", MUTABLE), (1, 18, "TC101", MUTABLE), (2, 14, "TC101", MUTABLE)]),
    ("a.py", b"def f(x=list(), y=([],), z=(1, (2, {3}))): pass\n", TC, [],
     [(1, 19, "TC101", MUTABLE), (1, 28, "TC101", MUTABLE)]),
    ("a.py", b"d = {1: 'a', True: 'b', 1.0: 'c'}\n", TC, [],
     [(1, 14, "TC102", DUPLICATE.format(1)), (1, 25, "TC102", DUPLICATE.format(1))]),
    ("a.py", b"d = {\n  0.1: 1,\n  0.1: 2,\n  0.1: 3,\n}\n", TC, [],
     [(3, 3, "TC102", DUPLICATE.format(2)), (4, 3, "TC102", DUPLICATE.format(3))]),
    ("a.py", b"d = {1: 'a', **e, 1: 'b', 'a': 1, b'a': 2, x: 1, 'a': 3}\n", TC, ["TC2"], []),
    ("a.py", b"d = {(1, 2): 0, (1, 2.0): 1, -0: 2, 0.0: 3, 0j: 4, False: 5}\n", TC, [],
     [(1, 17, "TC102", DUPLICATE.format(1)), (1, 37, "TC102", DUPLICATE.format(1)),
      (1, 45, "TC102", DUPLICATE.format(1)), (1, 52, "TC102", DUPLICATE.format(1))]),
    ("a.py", b"d = {1e20: 0, 100000000000000000000: 1, 1e400: 2, -1e400: 3, 2j: 4, -2j: 5}\n", TC, [],
     [(1, 15, "TC102", DUPLICATE.format(1))]),
    ("a.py", b"d = {float('nan'): 0, 1e400 - 1e400: 1, 0.5: 2, 1/2: 3, 'x': 4, u'x': 5}\n", TC, [],
     [(1, 65, "TC102", DUPLICATE.format(1))]),
    ("a.py", b"x = 1\nx is 1\nx is 's'\nx is ()\nx is -1\nx is None\nx is True\nx is ...\n1 < x is not 2 is 3\n",
     TC, [], [(2, 1, "TC103", IDENTITY), (3, 1, "TC103", IDENTITY), (4, 1, "TC103", IDENTITY),
              (5, 1, "TC103", IDENTITY), (9, 1, "TC103", IDENTITY)]),
    ("a.py", b"try:\n    pass\nexcept:\n    pass\nexcept* E:\n    pass\n", TC, [], None),
    ("a.py", b"try:\n    pass\nexcept ValueError:\n    pass\nexcept:\n    raise\n    x = 1\n", TC, ["TC201"],
     [(5, 1, "TC104", BARE), (7, 5, "TC105", AFTER)]),
    ("a.py", b"def f():\n    return\n    a = 1\n    b = 2\n", TC, [], [(3, 5, "TC105", AFTER)]),
    ("a.py", b"for x in y:\n    continue\n    break\nelse:\n    pass\n", TC, ["TC201"], [(3, 5, "TC105", AFTER)]),
    ("a.py", b"x = 1\nassert (x, 'message')\nassert ()\nassert (*x,)\nassert x, (1,)\n", TC, [],
     [(2, 8, "TC106", TUPLE)]),
    ("a.py", b"def f():\n    try:\n        pass\n    finally:\n        return 1\n", TC, [], [(5, 9, "TC107", FINALLY)]),
    ("a.py", b"for i in ():\n    try:\n        pass\n    finally:\n        for j in ():\n            break\n"
     b"        else:\n            continue\n        def g():\n            return 1\n", TC, [],
     [(8, 13, "TC107", FINALLY)]),
    # A return inside a finally inside a finally is found once per finally: one row.
    ("a.py", b"def f():\n    try:\n        pass\n    finally:\n        try:\n            pass\n"
     b"        finally:\n            return\n", TC, [], [(8, 13, "TC107", FINALLY)]),
    ("a.py", b"def f():\n    try:\n        pass\n    finally:\n        return  # noqa: TC107\n", TC, [], []),
    ("a.py", b"import os\nprint(y)\n", ["TC1"], [], []),
    ("a.py", b"import os\nprint(y)\n", [], [], []),
    ("a.py", b"import os\nprint(y)\n", ["TC"], ["TC2"], []),
]


@pytest.mark.parametrize("path, source, select, ignore, expected", LINT_CASES)
def test_lint_files_cases(path, source, select, ignore, expected):
    [got] = core.lint_files([(path, source)], select, ignore)
    if expected is None:
        assert got is None
    else:
        severity = {"TW002": "error"}
        assert got == [(path, line, col, code, severity.get(code, "warning"), message)
                       for line, col, code, message in expected]


def test_lint_files_empty():
    assert core.lint_files([], [], []) == []


def test_lint_files_keeps_a_copy_of_the_bytes():
    class Changing(bytes):
        pass

    snapshots = [("a.py", Changing(b"import os\n"))]
    assert core.lint_files(snapshots, TC, [], jobs=2) == [[("a.py", 1, 8, "TC202", "warning", msg202("os"))]]


@pytest.mark.parametrize("function", ["check", "lint"])
def test_thread_count_changes_nothing(tmp_path, function):
    cases = corpus() * 3
    if function == "lint":
        snapshots = cases
        run = lambda jobs: core.lint_files(snapshots, ["E", "F", "W", "TC"], [], jobs=jobs)
    else:
        paths = []
        for i, (name, raw) in enumerate(cases):
            path = tmp_path / f"{i:03d}.py"
            path.write_bytes(raw)
            paths.append(str(path))
        settings = Settings(select=["TW"])
        run = lambda jobs: core.check_files(paths, settings, jobs=jobs)
    one = run(1)
    assert len(one) == len(cases)
    assert run(2) == one
    assert run(0) == one
    assert run(7) == one


def test_python_threads_call_both_at_once(tmp_path):
    cases = corpus()
    paths = []
    for i, (name, raw) in enumerate(cases):
        path = tmp_path / f"{i:03d}.py"
        path.write_bytes(raw)
        paths.append(str(path))
    settings = Settings()
    expected_check = core.check_files(paths, settings, jobs=1)
    expected_lint = core.lint_files(cases, ["TC", "E", "F"], [], jobs=1)
    threads_count = 6
    barrier = threading.Barrier(threads_count)
    failures = []

    def work(k):
        try:
            barrier.wait()
            for _ in range(3):
                if k % 2:
                    assert core.check_files(paths, settings, jobs=2) == expected_check
                else:
                    assert core.lint_files(cases, ["TC", "E", "F"], [], jobs=2) == expected_lint
        except BaseException as error:  # reported below, not lost in the thread
            failures.append(error)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(threads_count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_default_thread_count_variable(run_python, monkeypatch):
    # The variable sets the count for jobs=0 only; the results stay the same.
    code = """
        import tidewright_core as core
        snaps = [("a.py", b"import os\\n"), ("b.py", b"x = (")] * 50
        assert core.lint_files(snaps, ["TC"], []) == core.lint_files(snaps, ["TC"], [], jobs=1)
        print("ok")
    """
    for value in ["1", "3", "0", "junk"]:
        monkeypatch.setenv("TIDEWRIGHT_THREADS", value)
        out = run_python(code)
        assert out.stdout.strip() == "ok", out.stderr


LINT_CHILD = """
import sys
import tidewright_core
rows = tidewright_core.lint_files([("case.py", sys.stdin.buffer.read())], ["E", "F", "W", "TC"], [])
print("declined" if rows[0] is None else len(rows[0]))
"""


@pytest.mark.parametrize("source", [
    pytest.param("d = {" + ", ".join(f"{i}: {i}" for i in range(200_000)) + ", 5: 0}\n", id="dict of 200000 keys"),
    pytest.param("x = [" + "[" * 150 + "(a := 1) for a in b" + "]" * 150 + " for c in d]\n", id="nested comprehensions"),
    pytest.param("[0 for (" + ", ".join(f"a{i}" for i in range(50_000)) + ") in x if "
                 + " + ".join(f"a{i}" for i in range(50_000)) + "]\n", id="comprehension of 50000 targets"),
    pytest.param("".join(f"import m{i}\n" for i in range(100_000)) + "x = '" + " ".join(f"m{i}" for i in range(0, 100_000, 2))
                 + "'\n", id="100000 imports and a string naming half of them"),
    pytest.param("".join(" " * i + "def f():\n" for i in range(99)) + " " * 99 + "return [y for y in f]\n",
                 id="nested functions"),
    pytest.param("x = 1; " * 300_000 + "\n", id="many statements on one line"),
])
def test_lint_files_pathological_input(source):
    # In a fresh process: a crash fails the case, not the run; the answer must come.
    result = subprocess.run([sys.executable, "-c", LINT_CHILD], input=source.encode(), capture_output=True,
                            env=child_env(), timeout=120)
    assert result.returncode == 0, result.stderr.decode(errors="replace")[-2000:]
    assert result.stdout.strip() != b""
