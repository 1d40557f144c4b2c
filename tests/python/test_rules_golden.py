"""The tool's own rules (TW) end to end through check_source: each file of
tests/golden/rules is checked with the settings named on its first line
("# settings: profile=strict, select=TW1,TW2, line_length=20") and its rows compared
with <name>.rows beside it. TW_UPDATE_GOLDEN=1 rewrites the expectations."""

import os
import pathlib
import subprocess

import pytest

import tidewright_core as core
from tidewright.models import Settings

GOLDEN = pathlib.Path(__file__).resolve().parent.parent / "golden" / "rules"
CASES = sorted(p.stem for p in GOLDEN.glob("*.py"))


def settings_for(raw):
    first = raw.split(b"\n", 1)[0].decode()
    fields = {}
    if first.startswith("# settings:"):
        for item in first[len("# settings:"):].split(", "):
            key, value = item.strip().split("=")
            if key in ("select", "ignore"):
                fields[key] = value.split(",")
            elif key == "profile":
                fields[key] = value
            else:
                fields[key] = int(value)
    return Settings(**fields)


def render(rows, path):
    lines = []
    for row_path, line, column, code, severity, message in rows:
        assert row_path == path
        lines.append(f"{line}:{column}: {code} {severity} {message}\n")
    return "".join(lines)


@pytest.mark.parametrize("name", CASES)
def test_rules_golden(name):
    source = GOLDEN / f"{name}.py"
    raw = source.read_bytes()
    rows = core.check_source(f"{name}.py", raw, settings_for(raw))
    assert rows is not None
    compare_golden(render(rows, f"{name}.py"), GOLDEN / f"{name}.rows")


def compare_golden(got, expected_path):
    """`got` against the expectations at `expected_path` (rewritten with TW_UPDATE_GOLDEN=1)."""
    if os.environ.get("TW_UPDATE_GOLDEN"):
        expected_path.write_text(got, encoding="utf-8", newline="\n")
    assert expected_path.exists(), \
        f"no expectations for {expected_path.stem}: run with TW_UPDATE_GOLDEN=1 and review"
    assert got == expected_path.read_text(encoding="utf-8")


def twc():
    path = os.environ.get("TWC")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("no twc (TWC names it)")
    return path


def twc_options(raw):
    """The settings line of a golden file as `twc check` options."""
    first = raw.split(b"\n", 1)[0].decode()
    options = []
    if first.startswith("# settings:"):
        for item in first[len("# settings:"):].split(", "):
            key, value = item.strip().split("=")
            options += ["--" + key.replace("_", "-"), value]
    return options


def test_twc_check_gives_the_rows_of_check_source(tmp_path):
    """`twc check` runs the same analysis without Python: for every golden file its
    lines are the expected rows, in the form path:line:column: CODE message."""
    for name in CASES:
        raw = (GOLDEN / f"{name}.py").read_bytes()
        path = tmp_path / f"{name}.py"
        path.write_bytes(raw)
        out = subprocess.run([twc(), "check", *twc_options(raw), str(path)], capture_output=True, text=True)
        expected = []
        for line in (GOLDEN / f"{name}.rows").read_text(encoding="utf-8").splitlines():
            position, code, _severity, message = line.split(" ", 3)
            expected.append(f"{path}:{position} {code} {message}")
        assert out.stdout.splitlines() == expected, name
        assert out.returncode == (1 if expected else 0), name


def test_twc_check_paths_refusals_and_exit_status(tmp_path):
    (tmp_path / "pkg").mkdir()
    (tmp_path / "pkg" / "clean.py").write_text('"""Clean."""\n')
    (tmp_path / "pkg" / "broken.py").write_text('"""Broken."""\ndef f(:\n')
    (tmp_path / "pkg" / "notes.txt").write_text("x = (\n")
    (tmp_path / "latin.py").write_bytes(b"# coding: latin-1\nx = 1\n")
    clean = subprocess.run([twc(), "check", str(tmp_path / "pkg" / "clean.py")], capture_output=True, text=True)
    assert (clean.returncode, clean.stdout) == (0, "")

    out = subprocess.run([twc(), "check", "--grammar", "3.13", str(tmp_path)], capture_output=True, text=True)
    assert out.returncode == 1
    assert out.stdout.splitlines() == [
        f"{tmp_path}/latin.py:1:1: TW002 File is not UTF-8 or declares another encoding.",
        f"{tmp_path}/pkg/broken.py:2:7: TW001 invalid syntax",
    ]

    missing = subprocess.run([twc(), "check", str(tmp_path / "pkg"), str(tmp_path / "gone.py")],
                             capture_output=True, text=True)
    assert missing.returncode == 2
    assert "gone.py: no such file or directory" in missing.stderr
    assert "TW001" in missing.stdout  # the files that exist are still checked

    for bad in (["--line-length", "-1", "x.py"], ["--profile"], ["--frobnicate", "x.py"], []):
        assert subprocess.run([twc(), "check", *bad], capture_output=True).returncode == 2, bad
