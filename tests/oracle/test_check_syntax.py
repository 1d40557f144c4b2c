"""`twc check-syntax`: one "path:line:offset: message" line per file that does not
compile, in path order, with CPython's message and position; .py files of directories
searched recursively; exit status 1 when some file does not compile, 0 when all do."""

from __future__ import annotations

import os
import subprocess

import pytest

from twc import twc_path, twc_unavailable

FILES = {
    "good.py": "x = 1\n",
    "a_bad.py": "return 1\n",
    "pkg/syntax.py": "def f(:\n",
    "pkg/deeper/loop.py": "\u00e9 = 1; break\n",
    "pkg/deeper/scope.py": "def f():\n    x = 1\n    global x\n",
    "pkg/notes.txt": "return 1\n",  # not a .py file: not searched
}


def run(*args):
    return subprocess.run([twc_path(), "check-syntax", *args], capture_output=True, text=True, timeout=120)


def test_reports_each_refused_file_like_cpython(tmp_path, oracles, version):
    why = twc_unavailable("compile", version)
    if why:
        pytest.skip("twc batch cannot answer yet: " + why)
    for name, text in FILES.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    checked = sorted(n for n in FILES if n.endswith(".py"))
    answers = oracles(version).ask([{"id": n, "mode": "compile", "src": FILES[n]} for n in checked])
    expected = ["%s:%d:%d: %s" % (os.path.join(str(tmp_path), n), *a["error"]) for n, a in zip(checked, answers)
                if not a.get("ok")]
    assert len(expected) == 4
    proc = run("--grammar", version, str(tmp_path))
    assert proc.stdout.splitlines() == expected, proc.stderr
    assert proc.returncode == 1


def test_clean_files_and_usage(tmp_path):
    if not os.path.exists(twc_path()):
        pytest.skip("twc is not built")
    good = tmp_path / "good.py"
    good.write_text("x = [y for y in z]\n")
    proc = run(str(good))
    assert (proc.returncode, proc.stdout) == (0, "")
    assert run(str(tmp_path / "missing.py")).returncode == 2
    assert run("--grammar", "3.99", str(good)).returncode == 2
    assert run().returncode == 2


# Files in the encoding their declaration names: CPython decodes them before it
# compiles, and so does check-syntax (the offsets count the decoded characters).
ENCODED = {
    "latin1_error.py": b"# -*- coding: latin-1 -*-\ny = '\xe9t\xe9' +\n",
    "latin1_name.py": b"# coding: iso-8859-1\n\xe9t\xe9 = 1\nx = \xe9t\xe9 \xe9t\xe9\n",
    "latin1_good.py": b"#!/usr/bin/env python\n# coding: latin1\nx = '\xff'\n",
    "cp1252_quote.py": b"# vim: set fileencoding=windows-1252 :\nx = (\x93a\x94)\n",
    "cp1252_euro.py": b"# coding: cp1252\nx = '\x80' + \x80\n",
    "cp1252_good.py": b"# coding: cp1252\nx = '\x80\x99'\n",
    "second_line_ignored.py": b"x = 1\n# coding: latin-1\ny = 1 +\n",
}


def test_files_in_declared_encodings(tmp_path, oracles, version):
    import base64
    why = twc_unavailable("compile", version)
    if why:
        pytest.skip("twc batch cannot answer yet: " + why)
    for name, raw in ENCODED.items():
        (tmp_path / name).write_bytes(raw)
    names = sorted(ENCODED)
    answers = oracles(version).ask([{"id": n, "mode": "compile", "bytes": base64.b64encode(ENCODED[n]).decode()}
                                    for n in names])
    expected = ["%s:%d:%d: %s" % (os.path.join(str(tmp_path), n), *a["error"]) for n, a in zip(names, answers)
                if not a.get("ok")]
    assert len(expected) == 5
    proc = run("--grammar", version, *(str(tmp_path / n) for n in names))
    assert proc.stdout.splitlines() == expected, proc.stderr
    assert proc.stderr == ""
