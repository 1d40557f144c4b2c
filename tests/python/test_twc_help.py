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
    return re.findall(r"^  twc ([a-z-]+)", listing, re.MULTILINE)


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
    (["dump", "-"], "x\n", "Module(body=[Expr(value=Name(id='x', ctx=Load()))], type_ignores=[])\n", 0),
    (["tokenize", "-"], "x\n", None, 0),
])
def test_dash_reads_standard_input(args, stdin, out, status):
    result = twc(*args, stdin=stdin)
    assert result.returncode == status, result.stderr
    if out is not None:
        assert result.stdout == out
    else:
        assert result.stdout.startswith('Name "x" 1,0 1,1')
