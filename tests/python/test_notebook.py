"""format_text(..., notebook=True) at the module boundary: notebook JSON in, notebook
JSON (or None) out, with the same width and hug for every code cell."""
import json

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
