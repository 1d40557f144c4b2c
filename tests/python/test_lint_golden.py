"""The lint road end to end through lint_files: each file of tests/golden/correctness is
linted with the selection named on its first line ("# select: TC1,F4") and its rows
compared with <name>.rows beside it. TW_UPDATE_GOLDEN=1 rewrites the expectations."""

import os
import pathlib

import pytest

import tidewright_core as core
from test_rules_golden import render

GOLDEN = pathlib.Path(__file__).resolve().parent.parent / "golden" / "correctness"
CASES = sorted(p.stem for p in GOLDEN.glob("*.py"))


def selection(raw):
    first = raw.split(b"\n", 1)[0].decode()
    assert first.startswith("# select:"), "the first line names the selection"
    return first[len("# select:"):].strip().split(",")


@pytest.mark.parametrize("name", CASES)
def test_lint_golden(name):
    raw = (GOLDEN / f"{name}.py").read_bytes()
    [rows] = core.lint_files([(f"{name}.py", raw)], selection(raw), [], jobs=1)
    assert rows is not None, "a golden file of the lint road compiles"
    got = render(rows, f"{name}.py")
    expected_path = GOLDEN / f"{name}.rows"
    if os.environ.get("TW_UPDATE_GOLDEN"):
        expected_path.write_text(got, encoding="utf-8", newline="\n")
    assert expected_path.exists(), f"no expectations for {name}: run with TW_UPDATE_GOLDEN=1 and review"
    assert got == expected_path.read_text(encoding="utf-8")
