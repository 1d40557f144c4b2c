"""The README's examples work as written: the quick start's commands and the
configuration example, run on a small project."""

import json
import re
import shlex
from pathlib import Path

import pytest

from tidewright.cli import main

README = (Path(__file__).resolve().parents[2] / "README.md").read_text()


def indented_block(after):
    """The indented block that follows the line holding `after`."""
    lines = README[README.index(after):].splitlines()[1:]
    block = []
    for line in lines:
        if line.startswith("    ") or (not line.strip() and not block):
            block.append(line[4:])
        elif block:
            break
    return "\n".join(block).strip("\n")


QUICK_START = [shlex.split(line.split("#")[0]) for line in indented_block("## Quick start").splitlines()
               if line.startswith("tidewright ")]
CONFIGURATION = indented_block("`[tool.tidewright]` in the nearest")


@pytest.fixture
def project(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "src").mkdir()
    (tmp_path / "src" / "tidy.py").write_text('"""A module."""\n\nimport os\n\nLIMIT  =  os.sep\n')
    cell = {"cell_type": "code", "execution_count": None, "metadata": {}, "outputs": [], "source": "x=1"}
    (tmp_path / "src" / "n.ipynb").write_text(json.dumps({"cells": [cell], "metadata": {}, "nbformat": 4,
                                                          "nbformat_minor": 5}))
    return tmp_path


def test_the_quick_start_has_its_commands():
    assert [argv[:2] for argv in QUICK_START] == [["tidewright", "check"], ["tidewright", "lint"],
                                                  ["tidewright", "format"], ["tidewright", "format"],
                                                  ["tidewright", "rule"], ["tidewright", "lint"],
                                                  ["tidewright", "lint"], ["tidewright", "lint"]]


@pytest.mark.parametrize("argv", QUICK_START, ids=[" ".join(argv) for argv in QUICK_START])
def test_quick_start_commands_run(project, capsys, argv):
    status = main(argv[1:])
    err = capsys.readouterr().err
    assert status in (0, 1), err  # findings or pending changes, never a usage error
    assert "usage" not in err


def test_quick_start_formats_in_place_and_then_finds_nothing_to_change(project, capsys):
    formatting = [argv for argv in QUICK_START if "format" in argv]
    assert main(formatting[0][1:]) == 1  # --check --diff: the diff of the pending change
    assert "+LIMIT = os.sep" in capsys.readouterr().out
    assert main(formatting[1][1:]) == 0
    assert (project / "src" / "tidy.py").read_text().endswith("LIMIT = os.sep\n")
    assert json.loads((project / "src" / "n.ipynb").read_text())["cells"][0]["source"] == "x = 1"
    assert main(formatting[0][1:]) == 0


def test_the_configuration_example_is_accepted(project, capsys):
    assert CONFIGURATION.startswith("[tool.tidewright]")
    (project / "pyproject.toml").write_text(CONFIGURATION + "\n")
    for command in ("check", "lint"):
        status = main([command, "src"])
        err = capsys.readouterr().err
        assert status in (0, 1) and not re.search(r"pyproject\.toml", err), err


def test_the_samples_run_as_the_readme_says(capsys, monkeypatch):
    line = indented_block("Install and run the main job on the samples")
    command = shlex.split(line.split("&&")[-1])
    assert command[:2] == ["tidewright", "check"]
    monkeypatch.chdir(Path(__file__).resolve().parents[2])
    assert main(command[1:]) == 1  # "the run prints findings and exits 1"
    assert capsys.readouterr().out
