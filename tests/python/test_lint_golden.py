"""The lint road end to end through lint_files: each file of tests/golden/correctness is
linted with the selection named on its first line ("# select: TC1,F4") and its rows
compared with <name>.rows beside it. TW_UPDATE_GOLDEN=1 rewrites the expectations."""

import pathlib

import pytest

import tidewright_core as core
from test_rules_golden import compare_golden, render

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
    compare_golden(render(rows, f"{name}.py"), GOLDEN / f"{name}.rows")
