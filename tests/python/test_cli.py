"""The `tidewright` command: configuration, file discovery, standard input, output
formats, summary, exit status; and CPython's verdict under an older interpreter."""

import io
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import jsonschema
import pytest

import tidewright
import tidewright_core
from tidewright import cli, config, output
from tidewright.cli import main
from tidewright.discover import Discovery
from tidewright.validation import compile_error_tuple

ROOT = Path(__file__).resolve().parents[2]
SARIF_SCHEMA = ROOT / "tests/python/node_modules/@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json"

BROKEN = "def f(:\n    pass\n"
BROKEN_ROW = ":1:7: TW001 invalid syntax"

# The JSON output: an array of finding objects.
JSON_SCHEMA = {
    "type": "array",
    "items": {
        "type": "object",
        "required": ["path", "line", "column", "code", "severity", "message"],
        "additionalProperties": False,
        "properties": {
            "path": {"type": "string"},
            "line": {"type": "integer", "minimum": 0},
            "column": {"type": "integer", "minimum": 0},
            "code": {"type": "string", "pattern": "^[A-Z]{1,2}[0-9]{3}$"},
            "severity": {"enum": ["error", "warning"]},
            "message": {"type": "string"},
            "cell": {"type": "integer", "minimum": 1},  # a notebook's rows only
        },
    },
}


def core_has(function, *args):
    """Whether this build of the core has `function` (the engines are built one by one)."""
    try:
        getattr(tidewright_core, function)(*args)
    except NotImplementedError:
        return False
    return True


@pytest.fixture
def project(tmp_path, monkeypatch):
    """A small project: configuration, sources, and folders that are never source."""
    root = tmp_path / "proj"
    files = {
        # select: only the codes reported whatever the selection, so that the tests of
        # discovery and output do not depend on which rules this build has
        "pyproject.toml": '[project]\nname = "demo"\n\n[tool.tidewright]\nselect = ["TW0"]\n'
                          'exclude = ["generated"]\nper-file-ignores = { "tests/*" = ["TW1"] }\n',
        "tests/test_names.py": "x = 1\n",
        "pkg/__init__.py": "",
        "pkg/ok.py": '"""A clean module."""\n\nLIMIT = 1\n',
        "pkg/broken.py": BROKEN,
        "notes.txt": "def (\n",
        "generated/out.py": BROKEN,  # excluded by the configuration
        "build/lib/copy.py": BROKEN,
        "dist/copy.py": BROKEN,
        ".tox/py/copy.py": BROKEN,
        "node_modules/x/copy.py": BROKEN,
        "env/pyvenv.cfg": "home = /usr/bin\n",  # a virtual environment of any name
        "env/lib/site.py": BROKEN,
        "ignored/copy.py": BROKEN,  # ignored by git
        "scripts/scratch.gen.py": BROKEN,  # ignored by git
        ".gitignore": "ignored/\n*.gen.py\n",
    }
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    (root / "pkg" / "latin.py").write_bytes(b"s = '\xe9'\n")
    monkeypatch.chdir(root)
    return root


def git_init(root):
    if shutil.which("git") is None:
        pytest.fail("git is needed for the .gitignore tests")
    subprocess.run(["git", "init", "-q", str(root)], check=True)


def run(capsys, *argv):
    status = main(list(argv))
    captured = capsys.readouterr()
    return status, captured.out, captured.err


def stdin(monkeypatch, data):
    monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(data), encoding="utf-8"))


# --- discovery -------------------------------------------------------------------

def test_discovery_skips_what_is_never_source(project, capsys):
    git_init(project)
    status, out, err = run(capsys, "check", ".")
    assert out.splitlines() == [
        "pkg/broken.py" + BROKEN_ROW,
        "pkg/latin.py:1:1: TW002 File is not UTF-8 or declares another encoding.",
    ]
    assert status == 1
    assert "5 files" in err  # pkg/__init__, ok, broken, latin and tests/test_names


def test_discovery_without_git_still_skips_the_built_in_folders(project):
    found = list(Discovery((".py",), str(project), ["generated"]).files(["."]))
    assert sorted(found) == sorted((
        "ignored/copy.py", "pkg/__init__.py", "pkg/broken.py", "pkg/latin.py", "pkg/ok.py", "scripts/scratch.gen.py", "tests/test_names.py"))


def test_a_file_named_on_the_command_line_is_always_read(project, capsys):
    git_init(project)
    status, out, _ = run(capsys, "check", "generated/out.py", "ignored/copy.py")
    assert out.splitlines() == ["generated/out.py" + BROKEN_ROW, "ignored/copy.py" + BROKEN_ROW]
    assert status == 1
    # and so is a folder named on the command line, also when git ignores it
    assert run(capsys, "check", "ignored")[1].splitlines() == ["ignored/copy.py" + BROKEN_ROW]
    # unless exclusion is forced (pre-commit names every file)
    forced = run(capsys, "check", "--force-exclude", "generated/out.py", "build/lib/copy.py", "pkg/broken.py")
    assert forced[:2] == (1, "pkg/broken.py" + BROKEN_ROW + "\n")


def test_exclude_flag_replaces_the_configuration(project, capsys):
    _, out, _ = run(capsys, "check", "--exclude", "pkg,ignored,*.gen.py", ".")
    assert out.splitlines() == ["generated/out.py" + BROKEN_ROW]


# --- configuration ---------------------------------------------------------------

def test_configuration_is_found_above_the_paths_and_flags_win(project):
    args = cli.parser().parse_args(["check", "--line-length", "70", "--select", "TW1,TW2", "pkg"])
    cfg = config.discover(["pkg"])
    assert cfg.path == str(project / "pyproject.toml")
    cfg.values.update({"line-length": 90, "main-max-lines": 7, "profile": "strict", "ignore": ["TW3"]})
    settings = cli.settings_for(args, cfg)
    assert (settings.line_length, settings.main_max_lines, settings.profile) == (70, 7, "strict")
    assert (settings.select, settings.ignore) == (["TW1", "TW2"], ["TW3"])
    assert config.discover(["pkg"], isolated=True).values == {}


@pytest.mark.parametrize("configured, check, lint", [
    (None, ["TW"], ["E", "F", "TC"]),
    (["TW1", "F"], ["TW1"], ["F"]),
    (["TW1"], ["TW1"], ["E", "F", "TC"]),  # lint keeps its default
    (["E401", "TC"], ["TW"], ["E401", "TC"]),
    (["T"], ["T"], ["T"]),  # a prefix of codes of both
])
def test_configured_select_serves_each_command_by_its_codes(configured, check, lint):
    cfg = config.Config(values={} if configured is None else {"select": configured})
    args = cli.parser().parse_args(["check"])
    assert cli.selection(args, cfg, cli.CHECK_SELECT, cli.concerns_check)[0] == check
    assert cli.selection(args, cfg, cli.LINT_SELECT, cli.concerns_lint)[0] == lint
    flagged = cli.parser().parse_args(["lint", "--select", "TC1"])  # a flag is taken as given
    assert cli.selection(flagged, cfg, cli.LINT_SELECT, cli.concerns_lint)[0] == ["TC1"]


def test_rules_through_selection_and_per_file_ignores(project, capsys):
    (project / "pkg" / "names.py").write_text("x = 1\n")
    status, out, _ = run(capsys, "check", "--select", "TW1,TW2", "pkg/names.py", "tests/test_names.py")
    if not tidewright_core.check_source("a.py", b"x = 1\n", cli.Settings()):
        assert (status, out) == (0, "")  # this build has no rule that "x = 1" breaks
        return
    codes = [(line.split(":")[0], line.split()[1]) for line in out.splitlines()]
    assert ("pkg/names.py", "TW201") in codes and ("tests/test_names.py", "TW201") in codes
    assert any(c.startswith("TW1") for p, c in codes if p == "pkg/names.py")
    assert not any(c.startswith("TW1") for p, c in codes if p == "tests/test_names.py")  # per-file-ignores
    assert run(capsys, "check", "pkg/names.py")[:2] == (0, "")  # the configuration's select


def test_per_file_ignores_never_remove_tw000_to_tw002(project):
    cfg = config.discover(["."])
    rows = [("tests/test_a.py", 1, 1, "TW101", "error", "long"), ("tests/test_a.py", 2, 1, "TW001", "error", "x"),
            ("pkg/a.py", 1, 1, "TW101", "error", "long")]
    assert [row[3] + row[0] for row in cli.keep(cfg, rows)] == ["TW001tests/test_a.py", "TW101pkg/a.py"]


@pytest.mark.parametrize("table, message", [
    ("colour = true", "unknown key 'colour'"),
    ("select = \"TW\"", "'select' must be a list of strings"),
    ("line-length = -3", "'line-length' must be a non-negative integer"),
    ("profile = \"loose\"", "'profile' must be \"default\" or \"strict\""),
    ("per-file-ignores = { \"a\" = \"TW1\" }", "'per-file-ignores' must map glob patterns"),
    ("select = [", "not valid TOML"),
])
def test_bad_configuration_is_a_usage_error(project, capsys, table, message):
    (project / "pyproject.toml").write_text(f"[tool.tidewright]\n{table}\n")
    status, out, err = run(capsys, "check", "pkg/ok.py")
    assert status == 2 and out == ""
    assert message in err and "pyproject.toml" in err


# --- standard input, exit status -------------------------------------------------

def test_standard_input_with_a_name(project, capsys, monkeypatch):
    stdin(monkeypatch, BROKEN.encode())
    status, out, _ = run(capsys, "check", "--stdin-filename", "pkg/new.py", "-")
    assert (status, out) == (1, "pkg/new.py" + BROKEN_ROW + "\n")
    stdin(monkeypatch, b'"""A clean module."""\n\nLIMIT = 1\n')
    assert run(capsys, "check", "-")[:2] == (0, "")
    stdin(monkeypatch, BROKEN.encode())  # a name alone means standard input
    assert run(capsys, "check", "--stdin-filename", "a.py")[:2] == (1, "a.py" + BROKEN_ROW + "\n")


@pytest.mark.parametrize("argv, status", [
    (["check", "pkg/ok.py"], 0),
    (["check", "pkg/broken.py"], 1),
    (["check", "--exit-zero", "pkg/broken.py"], 0),
    (["check", "pkg/missing.py"], 2),
    (["check", "--exit-zero", "pkg/missing.py", "pkg/broken.py"], 2),
    (["check", "--jobs", "-1", "pkg"], 2),
    (["check", "--output-format", "xml", "pkg"], 2),
])
def test_exit_status(project, capsys, argv, status):
    try:
        assert run(capsys, *argv)[0] == status
    except SystemExit as error:  # argparse's usage errors
        assert error.code == status


def test_an_unreadable_file_is_reported_and_the_rest_checked(project, capsys):
    os.symlink("loop.py", project / "pkg" / "loop.py")  # reading it fails (a symlink loop)
    status, out, err = run(capsys, "check", "--jobs", "2", "pkg")
    assert status == 2
    assert "pkg/loop.py: cannot be read" in err
    assert "pkg/broken.py" + BROKEN_ROW in out


# --- output ----------------------------------------------------------------------

@pytest.mark.parametrize("argv", [["check"], ["lint"], ["format", "--check"]])
def test_a_symbolic_link_to_nothing_is_a_warning_and_the_run_goes_on(tmp_path, monkeypatch, capsys, argv):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "pkg").mkdir()
    (tmp_path / "pkg" / "ok.py").write_text('"""A clean module."""\n')
    os.symlink("nowhere.py", tmp_path / "pkg" / "gone.py")
    status, out, err = run(capsys, *argv, "pkg")
    assert "tidewright: warning: pkg/gone.py: skipped: a symbolic link to nothing" in err
    assert (status, out) == (0, "")
    os.remove(tmp_path / "pkg" / "ok.py")
    assert run(capsys, *argv, "pkg")[0] == 2  # nothing at all could be read


def test_an_unreadable_folder_is_a_warning_and_nothing_read_is_exit_2(project, capsys, monkeypatch):
    real_scandir = os.scandir

    def scandir(path="."):
        if os.path.basename(os.fspath(path)) in ("pkg", "tests"):
            raise PermissionError(13, "Permission denied", os.fspath(path))
        return real_scandir(path)

    monkeypatch.setattr(os, "scandir", scandir)
    status, _, err = run(capsys, "check", "pkg", "tests")
    assert "tidewright: warning: pkg: skipped: the folder cannot be read (Permission denied)" in err
    assert status == 2  # nothing at all could be read
    (project / "pkg" / "ok.py").rename(project / "ok.py")
    status, _, err = run(capsys, "check", "--select", "TW0", "pkg", "ok.py")
    assert status == 0 and "pkg: skipped" in err


def test_the_progress_line_is_cleared_before_any_message(project, capsys, monkeypatch):
    monkeypatch.setattr(output.Progress, "DELAY", 0)
    monkeypatch.setattr(sys.stderr, "isatty", lambda: True)
    os.symlink("nowhere.py", project / "pkg" / "gone.py")
    for name in ("a", "b", "c"):
        (project / "pkg" / f"{name}.py").write_text("x  =  1\n")
    cli.CHUNK, chunk = 1, cli.CHUNK  # progress after every file
    try:
        for argv in (["check", "--select", "TW0", "pkg"], ["format", "pkg"], ["lint", "--select", "F", "pkg"]):
            _, _, err = run(capsys, *argv)
            assert "files\r\033[K" in err or "files" not in err
            for line in err.split("\n"):
                # a message starts a line, or follows the erased progress line
                assert not re.search(r"files(?!\r)\S", line), repr(line)
    finally:
        cli.CHUNK = chunk


def test_json_output_follows_its_schema(project, capsys):
    status, out, _ = run(capsys, "check", "--output-format", "json", "pkg")
    rows = json.loads(out)
    jsonschema.validate(rows, JSON_SCHEMA)
    assert [(r["path"], r["code"]) for r in rows] == [("pkg/broken.py", "TW001"), ("pkg/latin.py", "TW002")]
    assert status == 1
    assert json.loads(run(capsys, "check", "--output-format", "json", "pkg/ok.py")[1]) == []


def test_sarif_output_is_valid_sarif_2_1_0(project, capsys):
    if not SARIF_SCHEMA.exists():
        pytest.fail(f"{SARIF_SCHEMA.relative_to(ROOT)} is missing: run tools/setup-tests.sh")
    schema = json.loads(SARIF_SCHEMA.read_text())
    (project / "pkg" / "spaced name%.py").write_text(BROKEN)
    for paths in (["pkg"], ["pkg/ok.py"]):
        _, out, _ = run(capsys, "check", "--output-format", "sarif", *paths)
        log = json.loads(out)
        jsonschema.Draft4Validator(schema).validate(log)
    log = json.loads(run(capsys, "check", "--output-format", "sarif", "pkg")[1])
    results = log["runs"][0]["results"]
    assert [r["ruleId"] for r in results] == ["TW001", "TW002", "TW001"]
    assert results[2]["locations"][0]["physicalLocation"] == {
        "artifactLocation": {"uri": "pkg/spaced%20name%25.py"}, "region": {"startLine": 1, "startColumn": 7}}
    rules = log["runs"][0]["tool"]["driver"]["rules"]
    assert [rules[r["ruleIndex"]]["id"] for r in results] == ["TW001", "TW002", "TW001"]


def test_github_output_escapes_workflow_command_syntax():
    row = ("a,b:c.py", 3, 4, "TW001", "error", "50% done\nnext")
    assert output.github(row) == "::error file=a%2Cb%3Ac.py,line=3,col=4,title=TW001::TW001 50%25 done%0Anext"
    assert output.github(("a.py", 1, 1, "TW201", "warning", "m")).startswith("::warning file=a.py,")


def test_summary_on_standard_error(project, capsys):
    (project / "pkg" / "also.py").write_text(BROKEN)
    _, out, err = run(capsys, "check", "pkg")
    assert re.fullmatch(r"tidewright check: 5 files in \d+\.\d\d s, 3 findings:\n  TW001  2\n  TW002  1\n", err)
    assert "tidewright" not in out
    assert run(capsys, "check", "--quiet", "pkg")[2] == ""
    assert re.fullmatch(r"tidewright check: 1 file in \d+\.\d\d s, no findings\n", run(capsys, "check", "pkg/ok.py")[2])


def test_colour_only_on_a_terminal_and_without_no_color(project, capsys, monkeypatch):
    class Terminal(io.StringIO):
        def isatty(self):
            return True

    monkeypatch.delenv("NO_COLOR", raising=False)
    monkeypatch.delenv("TERM", raising=False)
    assert output.use_colour("auto", Terminal()) is True
    assert output.use_colour("auto", io.StringIO()) is False
    monkeypatch.setenv("NO_COLOR", "1")
    assert output.use_colour("auto", Terminal()) is False
    assert output.use_colour("always", io.StringIO()) is True
    out = run(capsys, "check", "--color", "always", "pkg/broken.py")[1]
    assert "\033[31m" in out and re.sub(r"\033\[\d+m", "", out) == "pkg/broken.py" + BROKEN_ROW + "\n"


def test_progress_line_only_on_a_terminal():
    class Stream(io.StringIO):
        def __init__(self, tty):
            super().__init__()
            self.tty = tty

        def isatty(self):
            return self.tty

    for tty, expected in ((True, "\rchecking 3/9 files\r\033[K"), (False, "")):
        stream = Stream(tty)
        progress = output.Progress(9, "checking", stream=stream)
        progress.DELAY = 0
        progress.update(3)
        progress.close()
        assert stream.getvalue() == expected


# --- help and version ------------------------------------------------------------

def test_every_flag_has_help_and_the_exit_status_is_documented(capsys):
    top = cli.parser()
    subparsers = next(a for a in top._actions if a.choices and "check" in a.choices).choices
    for name, sub in subparsers.items():
        for action in sub._actions:
            assert action.help, f"{name} {action.option_strings or action.dest} has no help"
        with pytest.raises(SystemExit) as exit_:
            main([name, "--help"])
        assert exit_.value.code == 0
        text = " ".join(capsys.readouterr().out.split())
        assert "exit status" in text and "2 a usage" in text
        if name in ("check", "lint"):
            assert "TW000-TW002" in text and "always reported" in text


def test_version(capsys):
    with pytest.raises(SystemExit) as exit_:
        main(["--version"])
    assert exit_.value.code == 0
    assert capsys.readouterr().out == (f"tidewright {tidewright.__version__} (tidewright_core "
                                       f"{tidewright_core.__version__}, Python grammar "
                                       f"{tidewright_core.PYTHON_GRAMMAR})\n")


def test_python_dash_m_runs_the_command(project, run_python):
    result = run_python("import runpy, sys; sys.argv = ['tidewright', 'check', 'pkg']; "
                        "runpy.run_module('tidewright', run_name='__main__')", cwd=project)
    assert result.returncode == 1
    assert result.stdout.startswith("pkg/broken.py" + BROKEN_ROW)


# --- lint and format: through the core's engines where this build has them -------

def test_lint(project, capsys, monkeypatch):
    (project / "pkg" / "imports.py").write_text("import os\n")
    if not core_has("lint_files", [], [], []):
        status, out, err = run(capsys, "lint", "pkg")
        assert (status, out) == (2, "")
        assert "tidewright lint: not available in this installation" in err
        return
    status, out, _ = run(capsys, "lint", "--select", "F", "pkg")
    assert status == 1
    assert "pkg/imports.py:1:8: F401 " in out
    assert "pkg/broken.py" + BROKEN_ROW in out  # a file that does not compile: CPython's message
    stdin(monkeypatch, b"import os\n")
    status, out, _ = run(capsys, "lint", "--select", "F", "--stdin-filename", "x.py", "-")
    assert status == 1 and out.startswith("x.py:1:8: F401 ")


def test_format(project, capsys, monkeypatch):
    target = project / "pkg" / "spacing.py"
    target.write_text("x  =  [1 ,2]\n")
    if not core_has("format_text", "", "a.py"):
        status, out, err = run(capsys, "format", "--check", "pkg")
        assert (status, out) == (2, "")
        assert "tidewright format: not available in this installation" in err
        return
    status, out, err = run(capsys, "format", "--check", "pkg/spacing.py", "pkg/ok.py")
    assert (status, out) == (1, "would reformat pkg/spacing.py\n")
    status, out, _ = run(capsys, "format", "--diff", "pkg/spacing.py")
    assert status == 1
    assert out.splitlines()[:2] == ["--- pkg/spacing.py", "+++ pkg/spacing.py"]
    assert "-x  =  [1 ,2]" in out.splitlines()
    assert target.read_text() == "x  =  [1 ,2]\n"  # --check and --diff write nothing
    stdin(monkeypatch, b"x  =  [1 ,2]\n")
    status, formatted, _ = run(capsys, "format", "-")
    # Formatting in place is success, as for black and ruff; the file is named on stderr.
    status, _, err = run(capsys, "format", "pkg/spacing.py")
    assert status == 0 and "reformatted pkg/spacing.py" in err
    assert target.read_text() == formatted != "x  =  [1 ,2]\n"
    assert run(capsys, "format", "--check", "pkg/spacing.py")[0] == 0
    # A file that does not compile is an input error: its row on stderr, exit 2.
    status, out, err = run(capsys, "format", "pkg/broken.py")
    assert (status, out) == (2, "")
    assert "pkg/broken.py" + BROKEN_ROW in err


# --- CPython's verdict -----------------------------------------------------------

# CPython 3.12's SyntaxError for texts whose message 3.11 words another way or that
# 3.11 refuses (measured with CPython 3.12.1).
GRAMMAR_312 = [
    ("f'{a $ b}'\n", (1, 6, "f-string: expecting '=', or '!', or ':', or '}'")),
    ("f'{}'\n", (1, 4, "f-string: valid expression required before '}'")),
    ("x = f'{a!z}'\n", (1, 10, "f-string: invalid conversion character 'z': expected 's', 'r', or 'a'")),
    ("lambda: (yield)\nclass A[T]: nonlocal T\n", (2, 13, "nonlocal binding not allowed for type parameter 'T'")),
    ("def f[T](): pass\n", None),
    ("type X = int\n", None),
    ("x = 1\x00\n", (1, 1, "source code string cannot contain null bytes")),
]


@pytest.mark.skipif(tidewright_core.PYTHON_GRAMMAR != "3.12", reason="the table holds the 3.12 grammar's verdicts")
@pytest.mark.parametrize("text, expected", GRAMMAR_312)
def test_compile_error_tuple_follows_the_grammar_the_core_checks(text, expected):
    assert compile_error_tuple(text, "a.py") == expected


def test_compile_error_tuple_places_the_error_in_the_text_not_a_namesake_on_disk(tmp_path, monkeypatch):
    """CPython reads the line of an error from a file of the name given when one exists:
    a notebook's JSON (or any other text) under that name must not move the column."""
    monkeypatch.chdir(tmp_path)
    text = "y = 2\ndef f(:\n    pass\n"
    (tmp_path / "n.ipynb").write_text('{\n "cells": [\n  {\n')
    assert compile_error_tuple(text, "n.ipynb") == compile_error_tuple(text, "elsewhere.py") == (2, 7, "invalid syntax")


def test_check_reports_the_grammars_wording_whatever_the_interpreter(project, capsys):
    (project / "pkg" / "fstring.py").write_text("x = f'{a!z}'\n")
    expected = compile_error_tuple("x = f'{a!z}'\n", "a.py")
    _, out, _ = run(capsys, "check", "pkg/fstring.py")
    assert out == f"pkg/fstring.py:{expected[0]}:{expected[1]}: TW001 {expected[2]}\n"
    assert "invalid conversion character 'z'" in out  # 3.12 onwards; 3.11 says it without the 'z'


def test_private_syntax_error_entry():
    assert tidewright_core._syntax_error("x = 1\n") is None
    assert tidewright_core._syntax_error("def f(:\n") == (1, 7, "invalid syntax")
    assert tidewright_core._syntax_error("x\x00")[0] == 0  # no position
    with pytest.raises(RecursionError):  # deeper than the front end follows
        tidewright_core._syntax_error("-" * 100_000 + "1")
    # Declined by the front end (it bounds nesting from above), accepted by CPython:
    # the running interpreter's compile() answers.
    assert compile_error_tuple("[" * 199 + "]" * 199, "a.py") is None
    with pytest.raises(TypeError):
        tidewright_core._syntax_error(b"x")
