"""format_text(..., notebook=True) at the module boundary: notebook JSON in, notebook
JSON (or None) out, with the same width and hug for every code cell."""
import json
import os
import subprocess
from pathlib import Path

import pytest

import tidewright_core as core


def notebook(*sources, language="python"):
    cells = [{"cell_type": "code", "execution_count": None, "metadata": {}, "outputs": [], "source": s}
             for s in sources]
    return json.dumps({"cells": cells, "metadata": {"kernelspec": {"language": language}},
                       "nbformat": 4, "nbformat_minor": 5}, indent=1, ensure_ascii=False) + "\n"


def test_code_cells_are_formatted_and_the_rest_kept():
    text = notebook(["%matplotlib inline\n", "x=[1,2]"], "y = 'é'", "z=(1,2)")
    out = core.format_text(text, "dir/a.ipynb", notebook=True)
    assert json.loads(out)["cells"][0]["source"] == ["%matplotlib inline\n", "x = [1, 2]"]
    assert [c["source"] for c in json.loads(out)["cells"][1:]] == ["y = 'é'", "z = (1, 2)"]
    # Only the changed sources were replaced; the other bytes are the input's.
    assert out.replace('["%matplotlib inline\\n", "x = [1, 2]"]', "").replace('"z = (1, 2)"', "") == \
        text.replace('[\n    "%matplotlib inline\\n",\n    "x=[1,2]"\n   ]', "").replace('"z=(1,2)"', "")
    assert core.format_text(out, "dir/a.ipynb", notebook=True) == out


def test_width_and_hug_reach_every_cell():
    long_call = "result = some_function(argument_one, argument_two, argument_three)"
    text = notebook(long_call, long_call + "\n")
    out = json.loads(core.format_text(text, "a.ipynb", width=40, hug=True, notebook=True))
    for cell in out["cells"]:
        assert max(len(line) for line in cell["source"].splitlines()) <= 40
    assert core.format_text(text, "a.ipynb", notebook=True) == text


def test_refusals_give_none():
    assert core.format_text(notebook("print 'x'"), "a.ipynb", notebook=True) is None
    assert core.format_text(notebook("x=1", language="R"), "a.ipynb", notebook=True) is None
    assert core.format_text('{"cells": [], "nbformat": 4, "nbformat": 4}', "a.ipynb", notebook=True) is None
    assert core.format_text("x=1\n", "a.ipynb", notebook=True) is None


def test_twc_format_searches_folders_for_notebooks(tmp_path):
    """`twc format DIR` finds notebooks beside Python files, but not Jupyter's autosaved
    copies in .ipynb_checkpoints."""
    twc = os.environ.get("TWC")
    if not twc:
        pytest.skip("no twc (TWC names it)")
    (tmp_path / "a.py").write_text("x=1\n")
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "b.ipynb").write_text(notebook("y=2"))
    (tmp_path / "sub" / "tidy.ipynb").write_text(notebook("y = 2"))
    (tmp_path / "sub" / ".ipynb_checkpoints").mkdir()
    (tmp_path / "sub" / ".ipynb_checkpoints" / "b-checkpoint.ipynb").write_text(notebook("y=2"))
    done = subprocess.run([twc, "format", "--check", str(tmp_path)], capture_output=True, text=True, timeout=60)
    assert done.returncode == 1
    named = sorted(Path(line.rsplit(": ", 1)[0]).relative_to(tmp_path).as_posix()
                   for line in done.stdout.splitlines())
    assert named == ["a.py", "sub/b.ipynb"]
    subprocess.run([twc, "format", str(tmp_path)], capture_output=True, check=False, timeout=60)
    assert json.loads((tmp_path / "sub" / "b.ipynb").read_text())["cells"][0]["source"] == "y = 2"
    assert (tmp_path / "sub" / ".ipynb_checkpoints" / "b-checkpoint.ipynb").read_text() == notebook("y=2")
