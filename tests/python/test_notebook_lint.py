"""Notebooks in `check` and `lint`: the Python code cells read as one module in cell
order, IPython's own lines set aside, every finding placed in its cell."""

import json

import pytest

from tidewright.cli import main


def code(source):
    return {"cell_type": "code", "execution_count": None, "metadata": {}, "outputs": [], "source": source}


def markdown(source):
    return {"cell_type": "markdown", "metadata": {}, "source": source}


def notebook(*cells, language="python"):
    return json.dumps({"cells": list(cells), "metadata": {"kernelspec": {"language": language}},
                       "nbformat": 4, "nbformat_minor": 5}, indent=1)


def run(capsys, *argv):
    status = main(list(argv))
    captured = capsys.readouterr()
    return status, captured.out, captured.err


@pytest.fixture
def folder(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


# (cells, lint rows expected: "cell N:line:column: CODE")
LINT_CASES = [
    # an import in cell 1 read in cell 3 is used; the markdown cell counts in the numbering
    ([code(["import os\n", "import sys"]), markdown("# t"), code("print(sys.argv)\nx = missing")],
     ["cell 1:1:8: F401", "cell 3:2:5: F821"]),
    # IPython lines are no Python: a magic, a shell escape bound to a name, a help request
    ([code("%matplotlib inline\nfiles = !ls\nprint(files)\nlen?\n!echo $HOME")], []),
    # names IPython defines in every notebook
    ([code("display(1)\nget_ipython().run_line_magic('time', '')\nprint(__IPYTHON__, In)")], ["cell 1:3:20: F821"]),
    # a cell run by a cell magic is not Python at all
    ([code("%%bash\nls $nothing\nimport os")], []),
    # the top of each cell is a top for E402; below code in the same cell it is not
    ([code("x = 1"), code("import os\nos.getcwd()"), code("y = 2\nimport re\nre.I")], ["cell 3:2:1: E402"]),
    # a line separator in a comment is no line break for Python
    ([code("y = 1  # \u2028 here"), code("z = 2\nimport os\nos.sep")], ["cell 2:2:1: E402"]),
    # a semicolon that hides a cell's output is not E703; one in the middle of a cell is
    ([code("print(1);"), code("print(2);\nprint(3)\n\n")], ["cell 2:1:9: E703"]),
    # noqa works per line
    ([code("import os  # noqa: F401\nimport re")], ["cell 1:2:8: F401"]),
    # a syntax error is placed in its cell
    ([code("x = 1"), markdown("m"), code("y = 2\ndef f(:\n    pass")], ["cell 3:2:7: TW001"]),
]


@pytest.mark.parametrize("cells, expected", LINT_CASES)
def test_lint_places_findings_in_cells(folder, capsys, cells, expected):
    (folder / "n.ipynb").write_text(notebook(*cells))
    status, out, _ = run(capsys, "lint", "--select", "E4,E7,F", "n.ipynb")
    rows = [line.split(": ", 1)[0].removeprefix("n.ipynb:") + ": " + line.split(": ", 1)[1].split()[0]
            for line in out.splitlines()]
    assert rows == [row.replace(": ", ": ", 1) for row in expected]
    assert status == (1 if expected else 0)


def test_check_leaves_out_what_cannot_apply_to_a_notebook(folder, capsys):
    long_line = "value_name = " + "1 + " * 30 + "1"
    (folder / "n.ipynb").write_text(notebook(code("import os\nCONSTANT = 1"), code("print(os.sep)\n" + long_line)))
    status, out, _ = run(capsys, "check", "--select", "TW1,TW3,TW5", "n.ipynb")
    # no module docstring (TW301), no code at import time (TW504), no constant order (TW103)
    assert out == f"n.ipynb:cell 2:2:101: TW101 Line has {len(long_line)} characters; limit is 100.\n"
    assert status == 1
    # the same text as a module has them all
    (folder / "m.py").write_text("import os\nCONSTANT = 1\nprint(os.sep)\n" + long_line + "\n")
    _, out, _ = run(capsys, "check", "--select", "TW1,TW3,TW5", "m.py")
    assert {"TW101", "TW301", "TW504"} <= {line.split()[1] for line in out.splitlines()}


def test_machine_formats_name_the_cell(folder, capsys):
    (folder / "n.ipynb").write_text(notebook(markdown("m"), code("import os")))
    (folder / "m.py").write_text("import os\n")
    _, out, _ = run(capsys, "lint", "--select", "F401", "--output-format", "json", "n.ipynb", "m.py")
    found = {row["path"]: row for row in json.loads(out)}
    assert found["n.ipynb"]["cell"] == 2 and (found["n.ipynb"]["line"], found["n.ipynb"]["column"]) == (1, 8)
    assert "cell" not in found["m.py"]
    _, out, _ = run(capsys, "lint", "--select", "F401", "--output-format", "github", "n.ipynb")
    assert out.startswith("::warning file=n.ipynb,line=1,col=8,title=F401 (cell 2)::F401 cell 2: ")
    _, out, _ = run(capsys, "lint", "--select", "F401", "--output-format", "sarif", "n.ipynb")
    [result] = json.loads(out)["runs"][0]["results"]
    assert result["properties"] == {"cell": 2}
    assert result["locations"][0]["physicalLocation"]["region"] == {"startLine": 1, "startColumn": 8}


def test_notebooks_are_found_in_folders_and_read_from_standard_input(folder, capsys, monkeypatch):
    import io
    import sys
    (folder / "pkg").mkdir()
    (folder / "pkg" / "n.ipynb").write_text(notebook(code("import os")))
    status, out, _ = run(capsys, "lint", "--select", "F401", "pkg")
    assert (status, out.split(": ")[0]) == (1, "pkg/n.ipynb:cell 1:1:8")
    monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(notebook(code("import os")).encode())))
    status, out, _ = run(capsys, "lint", "--select", "F401", "--stdin-filename", "x.ipynb", "-")
    assert (status, out.split(": ")[0]) == (1, "x.ipynb:cell 1:1:8")


@pytest.mark.parametrize("text, status, said", [
    (notebook(code("library(x)"), language="R"), 0, "skipped: not a Python notebook"),
    ('{"cells": [', 2, "not valid notebook JSON"),
    ("[1, 2]", 2, "no list of cells"),
    (notebook(code("x = 1  # \ud800")), 2, "cell 1 holds an unpaired surrogate escape"),
])
@pytest.mark.parametrize("command", ["check", "lint"])
def test_notebooks_that_cannot_be_read_as_python(folder, capsys, text, status, said, command):
    (folder / "n.ipynb").write_text(text)
    got, out, err = run(capsys, command, "n.ipynb")
    assert (got, out) == (status, "")
    assert said in err
