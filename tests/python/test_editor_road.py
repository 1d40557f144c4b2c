"""Standard input as an editor pipes it through a formatter: the buffer goes in on
stdin, stdout replaces the buffer. Whatever stays as it is must come back byte for
byte; input that cannot be read as Python gives nothing on stdout, its error on stderr
and exit status 2. Both `tidewright format` and `twc format` are run as separate
processes, exactly as an editor runs them."""

import json
import os
import subprocess
import sys

import pytest

import tidewright
import tidewright_core

TWC = os.environ.get("TWC")


def notebook(*sources, language="python"):
    cells = [{"cell_type": "code", "execution_count": None, "metadata": {}, "outputs": [], "source": s}
             for s in sources]
    text = json.dumps({"cells": cells, "metadata": {"kernelspec": {"language": language}},
                       "nbformat": 4, "nbformat_minor": 5}, indent=1, ensure_ascii=False) + "\n"
    return text.encode()


def tidewright_command(*args):
    return [sys.executable, "-m", "tidewright", "format", *args]


def twc_command(*args):
    return [TWC, "format", *args]


TOOLS = [
    pytest.param(tidewright_command, id="tidewright"),
    pytest.param(twc_command, id="twc", marks=pytest.mark.skipif(not TWC, reason="TWC names the twc program")),
]

SAME = object()  # stdout must be the input byte for byte


class Holding(bytes):
    """stdout must hold these bytes (a verdict line or a diff), not be them."""


# (name, stdin, flags, expected stdout: bytes, SAME or Holding, exit status)
CASES = [
    ("formatted", b"x = 1\n", [], SAME, 0),
    ("spacing", b"x  =  [1 ,2]\n", [], b"x = [1, 2]\n", 0),
    ("crlf kept", b"x  =  1\r\ny = 2\r\n", [], b"x = 1\r\ny = 2\r\n", 0),
    ("byte-order mark kept", b"\xef\xbb\xbfx  =  1\n", [], b"\xef\xbb\xbfx = 1\n", 0),
    ("empty", b"", [], SAME, 0),
    ("does not compile", b"def f(:\n", [], b"", 2),
    ("indentation error", b"if x:\npass\n", [], b"", 2),
    ("not UTF-8", b"x = '\xff'\n", [], b"", 2),
    ("width out of range", b"x  =  1\n", ["--width", "5"], b"", 2),
    ("check, formatted", b"x = 1\n", ["--check"], b"", 0),
    ("check, pending", b"x  =  1\n", ["--check"], Holding(b"would reformat"), 1),
    ("check, does not compile", b"def f(:\n", ["--check"], b"", 2),
    ("diff, formatted", b"x = 1\n", ["--diff"], b"", 0),
    ("diff, pending", b"x  =  1\n", ["--diff"], Holding(b"\n-x  =  1\n+x = 1\n"), 1),
    ("check and diff", b"x  =  1\n", ["--check", "--diff"], Holding(b"\n+x = 1\n"), 1),
    ("notebook formatted", notebook("x = 1"), ["--stdin-filename", "n.ipynb"], SAME, 0),
    ("notebook spacing", notebook("x=1"), ["--stdin-filename", "n.ipynb"], notebook("x = 1"), 0),
    ("notebook cell does not compile", notebook("x=1", "print 'x'"), ["--stdin-filename", "n.ipynb"], SAME, 0),
    ("notebook of another language", notebook("x=1", language="R"), ["--stdin-filename", "n.ipynb"], SAME, 0),
    ("notebook magics kept", notebook("%time f( 1 )\nx=1"), ["--stdin-filename", "n.ipynb"],
     notebook("%time f( 1 )\nx = 1"), 0),
    ("notebook not JSON", b'{"cells": [', ["--stdin-filename", "n.ipynb"], b"", 2),
    ("notebook check pending", notebook("x=1"), ["--check", "--stdin-filename", "n.ipynb"],
     Holding(b"would reformat"), 1),
]


@pytest.mark.parametrize("command", TOOLS)
@pytest.mark.parametrize("name, data, flags, expected, status", CASES, ids=[case[0] for case in CASES])
def test_standard_input_as_an_editor_pipes_it(command, name, data, flags, expected, status):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([
        os.path.dirname(tidewright_core.__file__), os.path.dirname(os.path.dirname(tidewright.__file__))]))
    done = subprocess.run(command(*flags, "-"), input=data, capture_output=True, env=env, timeout=120)
    assert done.returncode == status, done.stderr
    if expected is SAME:
        assert done.stdout == data
    elif isinstance(expected, Holding):
        assert expected in done.stdout
    else:
        assert done.stdout == expected
    if status == 2:
        assert done.stderr, "an input error is said on standard error"
