"""The compatibility codes through lint_files: positions and messages, suppression on either line of
a redefinition, the path's part in __all__ checks, and the same rows on 1 and 2 threads."""

from pathlib import Path

import tidewright_core as core

SOURCE = b"""import os
import os
import sys, json  # noqa: F401
x = 1; print(undefined)
if x == None:
    pass
"""


def test_f_and_e_rows_with_their_positions():
    [rows] = core.lint_files([("m.py", SOURCE)], ["F", "E"], [])
    assert [(line, col, code) for _path, line, col, code, _sev, _msg in rows] == [
        (2, 8, "F401"),
        (2, 8, "F811"),
        (3, 1, "E401"),
        (4, 6, "E702"),
        (4, 14, "F821"),
        (5, 9, "E711"),
    ]
    assert rows[1][4:] == ("warning", "Redefinition of unused `os` from line 1.")


def test_redefinition_is_silenced_on_the_redefined_line():
    source = b"import os  # noqa: F811\nimport os\nos.sep\n"
    assert core.lint_files([("m.py", source)], ["F"], []) == [[]]


def test_exports_of_a_package_see_its_submodules(tmp_path: Path):
    (tmp_path / "sub.py").write_text("")
    init = tmp_path / "__init__.py"
    source = b'__all__ = ["sub", "absent"]\n'
    [rows] = core.lint_files([(str(init), source)], ["F822"], [])
    assert [(r[1], r[2], r[5]) for r in rows] == [(1, 19, "Undefined name `absent` in `__all__`.")]
    [rows] = core.lint_files([(str(tmp_path / "mod.py"), source)], ["F822"], [])
    assert len(rows) == 2


def test_threads_give_the_same_rows():
    snapshots = [("f%d.py" % i, SOURCE + b"def f():\n    unused = %d\n" % i) for i in range(20)]
    one = core.lint_files(snapshots, ["F", "E", "TC"], [], jobs=1)
    assert one == core.lint_files(snapshots, ["F", "E", "TC"], [], jobs=2)
    assert all(any(r[3] == "F841" for r in rows) for rows in one)
