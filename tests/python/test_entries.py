"""Argument conversion of check_files, lint_files and format_text: every argument
is converted, with the stated exception types, before any work starts."""

import pytest

import tidewright_core as core
from tidewright.models import Settings


def call_converts(function, *args, **kwargs):
    """Calls `function` with valid arguments: whatever it answers, the arguments
    must not be refused. (An engine that is not built yet says NotImplementedError.)"""
    try:
        function(*args, **kwargs)
    except NotImplementedError:
        pass


def test_valid_arguments_are_accepted(tmp_path):
    settings = Settings()
    source = tmp_path / "a.py"
    source.write_bytes(b"x = 1\n")
    call_converts(core.check_files, [str(source)], settings)
    call_converts(core.check_files, paths=(), settings=settings, jobs=4)
    call_converts(core.lint_files, [("a.py", b"x = 1\n")], ["E", "F"], [], jobs=0)
    call_converts(core.lint_files, snapshots=[], select=(), ignore=[])
    call_converts(core.format_text, "x=1\n", "a.py")
    call_converts(core.format_text, "{}", "n.ipynb", width=88, hug=True, notebook=True)
    call_converts(core.format_text, text="x=1\n", path="a.py", width=None)


@pytest.mark.parametrize("args, kwargs, error, named", [
    (("a.py", Settings()), {}, TypeError, "'paths'"),
    ((["a.py", 3], Settings()), {}, TypeError, "'paths'"),
    ((None, Settings()), {}, TypeError, "'paths'"),
    ((["a.py"], Settings()), {"jobs": -1}, OverflowError, "'jobs'"),
    ((["a.py"], Settings()), {"jobs": 1.5}, TypeError, "'jobs'"),
    ((["a.py"], Settings(), 2**64), {}, OverflowError, "'jobs'"),
    ((["a.py"], object()), {}, AttributeError, "profile"),
    ((["a.py"],), {}, TypeError, "settings"),
])
def test_check_files_arguments(args, kwargs, error, named):
    with pytest.raises(error, match=named):
        core.check_files(*args, **kwargs)


def test_check_files_converts_jobs_before_settings():
    with pytest.raises(OverflowError, match="'jobs'"):
        core.check_files([], object(), -1)


SNAP = [("a.py", b"x = 1\n")]


@pytest.mark.parametrize("args, error, named", [
    (("a.py", [], []), TypeError, "'snapshots'"),
    ((5, [], []), TypeError, "'snapshots'"),
    (([("a.py",)], [], []), TypeError, "'snapshots'"),
    (([("a.py", b"x", b"y")], [], []), TypeError, "'snapshots'"),
    ((["a.py"], [], []), TypeError, "'snapshots'"),
    (([["a.py", b"x"]], [], []), TypeError, "'snapshots'"),
    (([(b"a.py", b"x")], [], []), TypeError, "'snapshots'"),
    (([("a.py", "x")], [], []), TypeError, "'snapshots'"),
    (([("a.py", bytearray(b"x"))], [], []), TypeError, "'snapshots'"),
    ((SNAP, "E", []), TypeError, "'select'"),
    ((SNAP, ["E"], "W"), TypeError, "'ignore'"),
    ((SNAP, ["E"], [None]), TypeError, "'ignore'"),
    ((SNAP, [], [], -2), OverflowError, "'jobs'"),
    ((SNAP, [], [], "2"), TypeError, "'jobs'"),
])
def test_lint_files_arguments(args, error, named):
    with pytest.raises(error, match=named):
        core.lint_files(*args)


@pytest.mark.parametrize("args, kwargs, error, named", [
    ((b"x", "a.py"), {}, TypeError, "'text'"),
    (("x", None), {}, TypeError, "'path'"),
    (("x", "a.py"), {"width": -1}, OverflowError, "'width'"),
    (("x", "a.py"), {"width": "88"}, TypeError, "'width'"),
    (("x", "a.py"), {"hug": 1}, TypeError, "'hug'"),
    (("x", "a.py"), {"notebook": None}, TypeError, "'notebook'"),
    (("x", "a.py", None, False, False, 0), {}, TypeError, "at most 5"),
])
def test_format_text_arguments(args, kwargs, error, named):
    with pytest.raises(error, match=named):
        core.format_text(*args, **kwargs)
