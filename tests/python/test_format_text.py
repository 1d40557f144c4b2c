"""format_text at the module boundary: a str when the text is formatted and proven,
None on every refusal (never an exception for bad input), on any thread."""
from concurrent.futures import ThreadPoolExecutor

import pytest

import tidewright_core as core


@pytest.mark.parametrize("text, width", [
    ("x = (\n", None),                        # does not parse
    ("def f():\n    pass\nreturn 1\n", None),  # parses, does not compile
    ("x = 1\0\n", None),                      # a NUL character
    ("x = 1\n", 39),                          # width out of range
    ("x = 1\n", 201),
    ("x = " + "(" * 100000 + ")" * 100000 + "\n", 79),  # nested beyond CPython's limits
])
def test_refusals_are_none(text, width):
    assert core.format_text(text, "a.py", width=width) is None


def test_results_and_endings():
    assert core.format_text("x=1\r\ny=[1 ,2]", "a.py") == "x = 1\r\ny = [1, 2]\r\n"
    assert core.format_text("", "a.py") == ""
    assert core.format_text("x = 1\n", "a.py", width=40, hug=True) == "x = 1\n"


def test_threads_agree():
    text = "def f(a,b):\n    return g(a ,b)+h(first_argument, second_argument, third_argument)\n"
    expected = core.format_text(text, "a.py", width=50)
    assert expected is not None and expected != text
    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda _: core.format_text(text, "a.py", width=50), range(16)))
    assert results == [expected] * 16
