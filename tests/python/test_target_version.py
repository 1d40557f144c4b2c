"""The Python version files are read as: --target-version, the configuration's
target-version, the lowest version requires-python allows (clamped to 3.12-3.14), else
the running interpreter's."""

import pytest

import tidewright_core
from tidewright.cli import main
from tidewright.target import lowest_allowed

TSTRING = 'x = 1\ny = t"hi {x}"\n'  # a template string: 3.14 grammar only
WALRUS_IN_COMPREHENSION = "[(i := 1) for i in range(3)]\n"  # refused by every grammar


@pytest.fixture
def tree(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "t.py").write_text(TSTRING)
    return tmp_path


def run(capsys, *argv):
    try:
        status = main(list(argv))
    except SystemExit as error:
        status = error.code
    captured = capsys.readouterr()
    return status, captured.out, captured.err


def refused(out):
    return "TW001" in out


# (pyproject.toml text or None, flags, whether the t-string is refused)
CHOICES = [
    (None, ["--target-version", "py314"], False),
    (None, ["--target-version", "py313"], True),
    (None, ["--target-version", "py312"], True),
    ('[tool.tidewright]\ntarget-version = "py314"\n', [], False),
    ('[tool.tidewright]\ntarget-version = "py314"\n', ["--target-version", "py312"], True),  # the flag wins
    ('[project]\nname = "p"\nrequires-python = ">=3.14"\n', [], False),
    ('[project]\nname = "p"\nrequires-python = ">=3.10"\n', [], True),  # 3.10 reads as 3.12
    ('[project]\nname = "p"\nrequires-python = ">=3.14"\n[tool.tidewright]\nline-length = 90\n', [], False),
    ('[project]\nname = "p"\nrequires-python = ">=3.14"\n[tool.tidewright]\ntarget-version = "py313"\n', [], True),
]


@pytest.mark.parametrize("pyproject, flags, is_refused", CHOICES)
@pytest.mark.parametrize("command", ["check", "lint"])
def test_the_grammar_is_chosen(tree, capsys, pyproject, flags, is_refused, command):
    if pyproject:
        (tree / "pyproject.toml").write_text(pyproject)
    status, out, _ = run(capsys, command, "--select", "TW0" if command == "check" else "F8", *flags, "t.py")
    assert refused(out) == is_refused, out
    assert status == (1 if is_refused else 0)


def test_format_reads_the_chosen_grammar(tree, capsys, monkeypatch):
    (tree / "t.py").write_text('y = t"hi {x}"\nz  =  1\n')
    assert run(capsys, "format", "--target-version", "py312", "t.py")[0] == 2
    status, _, _ = run(capsys, "format", "--target-version", "py314", "t.py")
    assert status == 0 and (tree / "t.py").read_text() == 'y = t"hi {x}"\nz = 1\n'


def test_the_refusal_is_worded_for_the_chosen_grammar(tree, capsys):
    (tree / "w.py").write_text(WALRUS_IN_COMPREHENSION)
    for version in ("py312", "py314"):
        expected = tidewright_core._syntax_error(WALRUS_IN_COMPREHENSION, grammar="3." + version[-2:])
        _, out, _ = run(capsys, "check", "--target-version", version, "w.py")
        assert out == f"w.py:{expected[0]}:{expected[1]}: TW001 {expected[2]}\n"


@pytest.mark.parametrize("table", ['target-version = "py311"', "target-version = 314", 'target-version = "3.14"'])
def test_a_bad_target_version_is_a_usage_error(tree, capsys, table):
    (tree / "pyproject.toml").write_text(f"[tool.tidewright]\n{table}\n")
    status, out, err = run(capsys, "check", "t.py")
    assert (status, out) == (2, "") and "target-version" in err


@pytest.mark.parametrize("specifier, grammar", [
    (">=3.10", "3.12"), (">=3.13", "3.13"), (">= 3.14", "3.14"), (">=3.15", "3.14"),
    (">3.12", "3.12"), ("~=3.13", "3.13"), ("~=3.13.1", "3.13"), ("==3.14.*", "3.14"),
    (">=3.9,<4", "3.12"), ("<4,>=3.13", "3.13"), ("<3.14", "3.12"), ("!=3.12.0,>=3.12", "3.12"),
    (">=2.7,!=3.0.*", "3.12"), ("", "3.12"),
    ("python3", None), (">=4", None),
])
def test_lowest_allowed(specifier, grammar):
    assert lowest_allowed(specifier) == grammar


@pytest.mark.parametrize("call", [
    lambda g: tidewright_core.format_text("x=1\n", "a.py", grammar=g),
    lambda g: tidewright_core.lint_files([("a.py", b"x = 1\n")], ["F"], [], grammar=g),
    lambda g: tidewright_core._syntax_error("x = 1\n", grammar=g),
])
def test_core_entries_take_a_grammar(call):
    for grammar in ("3.12", "3.13", "3.14", None):
        call(grammar)
    for bad in ("3.11", "py314", ""):
        with pytest.raises(ValueError, match="grammar"):
            call(bad)
    with pytest.raises(TypeError):
        call(314)


def test_the_grammar_changes_the_core_verdict():
    [rows_312] = tidewright_core.lint_files([("a.py", TSTRING.encode())], ["F"], [], grammar="3.12")
    [rows_314] = tidewright_core.lint_files([("a.py", TSTRING.encode())], ["F"], [], grammar="3.14")
    assert rows_312 is None and rows_314 == []
