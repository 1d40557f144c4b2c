"""The tool's own rules (TW) end to end through check_source: each file of
tests/golden/rules is checked with the settings named on its first line
("# settings: profile=strict, select=TW1,TW2, line_length=20") and its rows compared
with <name>.rows beside it. TW_UPDATE_GOLDEN=1 rewrites the expectations."""

import os
import pathlib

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
    got = render(rows, f"{name}.py")
    expected_path = GOLDEN / f"{name}.rows"
    if os.environ.get("TW_UPDATE_GOLDEN"):
        expected_path.write_text(got, encoding="utf-8", newline="\n")
    assert expected_path.exists(), f"no expectations for {name}: run with TW_UPDATE_GOLDEN=1 and review"
    assert got == expected_path.read_text(encoding="utf-8")
