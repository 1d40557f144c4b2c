"""twc as a user meets it: help for every command, standard input as '-'."""

import os
import re
import subprocess

import pytest

TWC = os.environ.get("TWC")

pytestmark = pytest.mark.skipif(not TWC, reason="TWC names the twc program to test (tests/run sets it)")


def twc(*args, stdin=""):
    return subprocess.run([TWC, *args], input=stdin, capture_output=True, text=True, timeout=60)


def commands():
    listing = twc("--help").stdout
    return re.findall(r"^  ([a-z-]+)", listing, re.MULTILINE)


def test_help_lists_every_command_and_exits_zero():
    result = twc("--help")
    assert result.returncode == 0 and result.stderr == ""
    assert {"batch", "check-syntax", "dump", "tokenize"} <= set(commands())
    assert "exit status" in result.stdout
    bare = twc()
    assert bare.returncode == 2 and bare.stdout == "" and "usage: twc COMMAND" in bare.stderr


def test_every_command_answers_help_with_zero():
    for name in commands():
        for flag in ("--help", "-h"):
            result = twc(name, flag)
            assert result.returncode == 0, (name, result.stderr)
            assert result.stdout.startswith(f"usage: twc {name}")


def test_batch_help_documents_its_protocol():
    text = twc("batch", "--help").stdout
    for needle in ('"id"', '"src"', '"ok": true', '"error": [line, offset, "message"]', '"exception"'):
        assert needle in text


@pytest.mark.parametrize("args, stdin, out, status", [
    (["check-syntax", "-"], "x = (\n", "-:1:5: '(' was never closed\n", 1),
    (["check-syntax", "-"], "x = 1\n", "", 0),
    (["check", "--select", "TW2", "-"], "x = 1\n", "-:1:1: TW201 Name 'x' is a single character; use a meaningful name.\n", 1),
    (["check", "-"], "def f(:\n", "-:1:7: TW001 invalid syntax\n", 1),
    (["lint", "--select", "F", "-"], "import os\n", "-:1:8: F401 `os` imported but unused.\n", 1),
    (["dump", "-"], "x\n", "Module(body=[Expr(value=Name(id='x', ctx=Load()))], type_ignores=[])\n", 0),
    (["tokenize", "-"], "x\n", None, 0),
    (["format", "-"], "x  =  1\n", "x = 1\n", 0),
    (["lexical", "-"], "x = 1\n", None, 0),
    (["bench", "tokenize", "--repeat", "1", "-"], "x = 1\n", None, 0),
])
def test_dash_reads_standard_input(args, stdin, out, status):
    result = twc(*args, stdin=stdin)
    assert result.returncode == status, result.stderr
    if out is not None:
        assert result.stdout == out
    elif args[0] == "tokenize":
        assert result.stdout.startswith('Name "x" 1,0 1,1')
    elif args[0] == "bench":
        assert '"files": 1' in result.stdout and '"bytes": 6' in result.stdout
    else:
        assert result.stdout.startswith("== - ")


def test_version():
    import tidewright_core
    result = twc("--version")
    assert result.returncode == 0 and result.stderr == ""
    assert result.stdout.startswith(f"twc {tidewright_core.__version__} ")


def test_every_command_documents_more_than_its_usage_line():
    for name in commands():
        text = twc(name, "--help").stdout
        assert len(text.splitlines()) > 3, name
        assert not re.search(r"\bW[0-9]*\b", text), f"{name} --help names a W family, and none exists"
        assert "exit status" in text.lower() or name in ("dump", "tokenize", "lexical", "bench", "batch"), name


def test_a_symbolic_link_to_nothing_is_passed_over_with_a_warning(tmp_path):
    (tmp_path / "ok.py").write_text("x = 1\n")
    (tmp_path / "gone.py").symlink_to(tmp_path / "nowhere.py")
    for args in (["check-syntax"], ["format", "--check"], ["lint"]):
        result = twc(*args, str(tmp_path))
        assert result.returncode == 0, (args, result.stderr)
        assert f"twc: warning: {tmp_path / 'gone.py'}: skipped: a symbolic link to nothing" in result.stderr


@pytest.mark.skipif(os.geteuid() == 0, reason="a folder without permissions is still read by root")
def test_an_unreadable_folder_is_passed_over_with_a_warning(tmp_path):
    (tmp_path / "ok.py").write_text("x = 1\n")
    (tmp_path / "closed").mkdir()
    (tmp_path / "closed").chmod(0)
    try:
        result = twc("check-syntax", str(tmp_path))
    finally:
        (tmp_path / "closed").chmod(0o755)
    assert result.returncode == 0 and "closed: skipped: the folder cannot be read" in result.stderr
