"""Rule selectors that name no code are typos: a usage error (exit 2) that names the
selector and the nearest known code, wherever the selector is written."""

import re

import pytest

from tidewright.cli import main
from tidewright.codes import known_codes, nearest, selector_problem


@pytest.fixture
def tree(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "m.py").write_text("import os\n")
    return tmp_path


def run(capsys, *argv):
    try:
        status = main(list(argv))
    except SystemExit as error:  # argparse's usage errors
        status = error.code
    captured = capsys.readouterr()
    return status, captured.out, captured.err


# (argv, what the message must name: the selector, the nearest code)
FLAGS = [
    (["lint", "--select", "FOO", "m.py"], "'FOO'", None),
    (["lint", "--select", "F999", "m.py"], "'F999'", "F9"),
    (["lint", "--select", "E501", "m.py"], "'E501'", "E"),
    (["lint", "--select", "ALL", "m.py"], "'ALL'", None),
    (["lint", "--select", "f401", "m.py"], "'f401'", "F401"),
    (["lint", "--select", "W291", "m.py"], "'W291'", None),
    (["lint", "--select", "F401,", "m.py"], "empty rule selector", None),
    (["lint", "--select", "", "m.py"], "empty rule selector", None),
    (["lint", "--ignore", "F40l", "m.py"], "'F40l'", "F40"),
    (["lint", "--extend-select", "TC9", "m.py"], "'TC9'", "TC"),
    (["check", "--select", "TW9", "m.py"], "'TW9'", "TW"),
    (["check", "--ignore", "FOO", "m.py"], "'FOO'", None),
    (["check", "--select", "F401", "m.py"], "'F401' names no code that check reports", None),
    (["lint", "--select", "TW1", "m.py"], "'TW1' names no code that lint reports", None),
]


@pytest.mark.parametrize("argv, named, near", FLAGS)
def test_unknown_selectors_on_the_command_line(tree, capsys, argv, named, near):
    status, out, err = run(capsys, *argv)
    assert (status, out) == (2, "")
    assert named in err
    if near:
        assert re.search(r"nearest known code: " + near, err), err


CONFIGURED = [
    ('select = ["FOO"]', "'FOO'"),
    ('ignore = ["F4O1"]', "'F4O1'"),
    ('select = ["F", ""]', "empty rule selector"),
    ('per-file-ignores = { "*" = [""] }', "empty rule selector"),
    ('per-file-ignores = { "tests/*" = ["E5"] }', "'E5'"),
]


@pytest.mark.parametrize("table, named", CONFIGURED)
@pytest.mark.parametrize("command", ["check", "lint"])
def test_unknown_selectors_in_the_configuration(tree, capsys, table, named, command):
    (tree / "pyproject.toml").write_text(f"[tool.tidewright]\n{table}\n")
    status, out, err = run(capsys, command, "m.py")
    assert (status, out) == (2, "")
    assert named in err and "pyproject.toml" in err


@pytest.mark.parametrize("argv, status", [
    (["lint", "--select", "F4", "m.py"], 1),
    (["lint", "--select", "T", "m.py"], 1),  # T: TC (and TW, which lint always reports)
    (["lint", "--select", "E7", "--extend-select", "F401", "m.py"], 1),
    (["lint", "--select", "E", "m.py"], 0),
    (["lint", "--ignore", "F401,TC", "m.py"], 0),
    (["check", "--select", "TW0", "m.py"], 0),
])
def test_known_selectors_are_taken(tree, capsys, argv, status):
    assert run(capsys, *argv)[0] == status


def test_help_advertises_only_families_that_exist(capsys):
    for argv in (["--help"], ["check", "--help"], ["lint", "--help"], ["format", "--help"]):
        status, out, _ = run(capsys, *argv)
        assert status == 0
        assert not re.search(r"\bW[0-9]*\b", out), f"{argv} names a W family"
    assert "default selection E,F,TC" in " ".join(run(capsys, "lint", "--help")[1].split())


@pytest.mark.parametrize("selector, expected", [
    ("F401", None), ("F", None), ("TC2", None), ("TW", None),
    ("f401", "nearest known code: F401"), ("F999", "'F999'"), ("", "empty"), ("  ", "empty"),
])
def test_selector_problem(selector, expected):
    problem = selector_problem(selector)
    assert problem is None if expected is None else expected in problem


def test_nearest_is_a_known_code():
    for typo in ("FOO", "ALL", "X", "E5O1", "tc201"):
        assert nearest(typo) in known_codes()
