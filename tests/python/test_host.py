"""The host package: settings defaults and checks, CPython's verdict."""

import warnings

import pytest

from tidewright.models import Settings
from tidewright.validation import compile_error_tuple


def test_settings_defaults_are_valid_for_the_core():
    settings = Settings()
    assert settings.profile == "default"
    assert settings.select == ["TW"] and settings.ignore == []
    assert settings.function_preferred_lines <= settings.function_max_lines


@pytest.mark.parametrize("change", [
    {"line_length": -1}, {"main_max_lines": 1.5}, {"function_max_lines": True},
    {"function_preferred_lines": 90, "function_max_lines": 80},
    {"select": "TW"}, {"ignore": ["TW", 1]},
])
def test_settings_refuse_bad_values(change):
    with pytest.raises(ValueError):
        Settings(**change)


@pytest.mark.parametrize("text, expected", [
    ("x = 1\n", None),
    ("x = '\\d'\n", None),  # a SyntaxWarning is not a refusal
    ("def f(:\n", (1, 7, "invalid syntax")),
    ("return 1\n", (1, 1, "'return' outside function")),
    ("x = 1\x00\n", (1, 1, "source code string cannot contain null bytes")),
    ("if x:\npass\n", (2, 1, "expected an indented block after 'if' statement on line 1")),
])
def test_compile_error_tuple(text, expected):
    assert compile_error_tuple(text, "a.py") == expected


def test_compile_error_tuple_with_warnings_as_errors():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert compile_error_tuple("x = '\\d'\n", "a.py") is None
