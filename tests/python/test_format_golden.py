"""The formatter's golden files. Each input tests/golden/format/NAME.py is formatted
through tidewright_core.format_text once per expectation file beside it:

    NAME.py.VARIANT.expected   the formatted text, byte for byte
    NAME.py.VARIANT.refused    the formatter must refuse (format_text gives None)

VARIANT names the options: "plain" (no width), "wNN" (width NN), and "-hug" after
either for hug=True ("w40-hug", "plain-hug").

TW_UPDATE_GOLDEN=1 rewrites every expectation from the current results (turning a
.expected into a .refused or back as needed); review the change with
`git diff tests/golden`. To add a variant, create an empty NAME.py.VARIANT.expected
and run with the switch.
"""
import os
import re
from pathlib import Path

import pytest

import tidewright_core

FOLDER = Path(__file__).resolve().parent.parent / "golden" / "format"
UPDATE = os.environ.get("TW_UPDATE_GOLDEN") == "1"
EXPECTATION = re.compile(r"(?P<input>.+\.py)\.(?P<variant>(plain|w\d+)(-hug)?)\.(expected|refused)")


def cases():
    found = set()
    for path in FOLDER.iterdir():
        m = EXPECTATION.fullmatch(path.name)
        if m:
            found.add((m["input"], m["variant"]))
    return sorted(found)


def options(variant):
    width, _, hug = variant.partition("-")
    return (None if width == "plain" else int(width[1:])), hug == "hug"


@pytest.mark.parametrize("name,variant", cases())
def test_golden(name, variant):
    source = (FOLDER / name).read_bytes().decode("utf-8")
    width, hug = options(variant)
    result = tidewright_core.format_text(source, name, width=width, hug=hug)
    expected = FOLDER / ("%s.%s.expected" % (name, variant))
    refused = FOLDER / ("%s.%s.refused" % (name, variant))
    if UPDATE:
        expected.unlink(missing_ok=True)
        refused.unlink(missing_ok=True)
        if result is None:
            refused.write_bytes(b"")
        else:
            expected.write_bytes(result.encode("utf-8"))
        return
    if result is None:
        assert refused.exists(), "refused; %s expects a result" % expected.name
        return
    assert expected.exists(), "formatted, but %s expects a refusal" % refused.name
    assert result == expected.read_bytes().decode("utf-8")
    # A formatted text is its own format: formatting it again changes nothing.
    assert tidewright_core.format_text(result, name, width=width, hug=hug) == result


def test_every_input_has_an_expectation():
    inputs = {p.name for p in FOLDER.glob("*.py")}
    assert inputs == {name for name, _ in cases()}
