"""One fault, one finding: an import nothing uses is F401 (pyflakes' code) and TC202
(the binding analysis' code); with both selected it is reported once, as F401, and the
"# noqa: F401" that projects already carry silences TC202 on its line too."""

import pytest

import tidewright_core

# (source, select, ignore, expected (line, code) pairs)
CASES = [
    ("import os\n", ["E", "F", "TC"], [], [(1, "F401")]),
    ("import os\n", ["F401", "TC202"], [], [(1, "F401")]),
    ("import os\n", ["F401"], [], [(1, "F401")]),
    ("import os\n", ["TC202"], [], [(1, "TC202")]),
    ("import os\n", ["E", "F", "TC"], ["F401"], [(1, "TC202")]),
    ("import os, sys\nsys.exit()\n", ["F", "TC"], [], [(1, "F401")]),
    ("import os  # noqa: F401\n", ["E", "F", "TC"], [], []),
    ("import os  # noqa: F401\n", ["TC202"], [], []),
    ("import os  # noqa: F4\n", ["TC202"], [], []),
    ("import os  # noqa: TC202\n", ["F", "TC"], [], [(1, "F401")]),
    ("import os  # noqa: TC202\n", ["TC202"], [], []),
    ("import os  # noqa\n", ["F", "TC"], [], []),
    # the statement's first line holds the comment, the name stands on the next
    ("from os import (  # noqa: F401\n    path,\n)\n", ["F", "TC"], [], []),
    ("from os import (\n    path,\n    sep,\n)\nprint(sep)\n", ["F", "TC"], [], [(2, "F401")]),
]


@pytest.mark.parametrize("source, select, ignore, expected", CASES)
def test_an_unused_import_is_one_finding(source, select, ignore, expected):
    [rows] = tidewright_core.lint_files([("m.py", source.encode())], select, ignore)
    assert [(row[1], row[3]) for row in rows] == expected
