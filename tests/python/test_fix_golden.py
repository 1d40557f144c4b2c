"""The fixer's golden files. Each input tests/golden/fix/NAME.py is fixed through
tidewright_core.fix_text (every code selected; safe fixes only unless NAME contains
"unsafe"; a NAME containing "init" is fixed as an "__init__.py") and compared with:

    NAME.py.fixed   the fixed text, byte for byte
    NAME.py.diff    the unified diff `tidewright lint --diff` prints for it

TW_UPDATE_GOLDEN=1 rewrites them from the current results; review the change with
`git diff tests/golden`.
"""
import difflib
import os
from pathlib import Path

import pytest

import tidewright_core

FOLDER = Path(__file__).resolve().parent.parent / "golden" / "fix"
UPDATE = os.environ.get("TW_UPDATE_GOLDEN") == "1"
GRAMMARS = ("3.12", "3.13")


def inputs():
    return sorted(p.name for p in FOLDER.glob("*.py"))


def path_of(name):
    return "pkg/__init__.py" if "init" in name else name


def fixed(name, grammar=None):
    source = (FOLDER / name).read_bytes().decode("utf-8")
    result = tidewright_core.fix_text(source, path_of(name), [""], [], grammar=grammar, unsafe="unsafe" in name)
    assert result is not None, f"{name} does not compile"
    text, _made, refused = result
    assert refused == [], f"fixes refused: {refused}"
    return source, text


@pytest.mark.parametrize("name", inputs())
def test_golden(name):
    source, text = fixed(name)
    diff = "".join(difflib.unified_diff(source.splitlines(keepends=True), text.splitlines(keepends=True),
                                        fromfile=name, tofile=name))
    if UPDATE:
        (FOLDER / f"{name}.fixed").write_bytes(text.encode("utf-8"))
        (FOLDER / f"{name}.diff").write_bytes(diff.encode("utf-8"))
        return
    assert text == (FOLDER / f"{name}.fixed").read_bytes().decode("utf-8")
    assert diff == (FOLDER / f"{name}.diff").read_bytes().decode("utf-8")


@pytest.mark.parametrize("name", inputs())
@pytest.mark.parametrize("grammar", GRAMMARS)
def test_fixed_text_compiles_and_settles(name, grammar):
    """The result compiles, and fixing it again changes nothing."""
    _source, text = fixed(name, grammar)
    compile(text, name, "exec")
    again = tidewright_core.fix_text(text, path_of(name), [""], [], grammar=grammar, unsafe="unsafe" in name)
    assert again[0] == text and again[1] == []
