"""check_source end to end through the module, one file per road: undecodable bytes,
a file the front end refuses (syntax error, compile error, nesting too deep), whose
row comes from the host's CPython, and a file that compiles, whose rows are the
engine's own."""

import pytest

import tidewright
import tidewright_core as core
from tidewright.models import Settings


def cpython_row(path, source):
    """The TW001 row the real host gives: this interpreter's own compile() refusal."""
    try:
        compile(source, path, "exec", dont_inherit=True)
    except SyntaxError as e:
        return (path, e.lineno, e.offset, "TW001", "error", e.msg)
    raise AssertionError("compiles: %r" % source)


@pytest.mark.parametrize("source", [
    "def f(:\n",                                   # the parser refuses it
    "x = (1,\n",
    "return 1\n",                                  # the code generator refuses it
    "def f():\n    x = 1\n    global x\n",        # the symbol table refuses it
    "match x:\n    case _:\n        pass\n    case 1:\n        pass\n",
    "for x in y:\n    try:\n        pass\n    except* E:\n        break\n",
])
def test_refused_files_take_cpythons_row(source):
    assert core.check_source("a.py", source.encode(), Settings()) == [cpython_row("a.py", source)]


def test_refused_files_ask_the_host_with_the_text(monkeypatch):
    calls = []

    def host(text, path):
        calls.append((text, path))
        return None

    monkeypatch.setattr(tidewright.validation, "compile_error_tuple", host)
    assert core.check_source("b.py", b"\xef\xbb\xbfreturn 1\n", Settings()) is None
    assert calls == [("return 1\n", "b.py")]


def test_compiling_file_gives_the_engines_rows(monkeypatch):
    def host(text, path):
        raise AssertionError("the host is not asked about a file that compiles")

    monkeypatch.setattr(tidewright.validation, "compile_error_tuple", host)
    rows = core.check_source("c.py", b"import os\n\n\ndef main():\n    return os.sep\n", Settings())
    assert isinstance(rows, list)
    for row in rows:
        assert isinstance(row, tuple) and len(row) == 6 and row[0] == "c.py" and row[3].startswith("TW")


def test_deeply_nested_file_is_declined_not_crashed(monkeypatch):
    # Far deeper than CPython's own parser goes: declined (the host decides), never a
    # crash of the interpreter.
    calls = []
    monkeypatch.setattr(tidewright.validation, "compile_error_tuple", lambda text, path: calls.append(path))
    source = "x = " + "(" * 100000 + ")" * 100000 + "\n"
    assert core.check_source("d.py", source.encode(), Settings()) is None
    assert calls == ["d.py"]
    deep = "x = " + "-" * 200000 + "1\n"
    result = core.check_source("e.py", deep.encode(), Settings())
    assert result is None or isinstance(result, list)

