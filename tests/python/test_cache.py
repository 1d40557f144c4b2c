"""The result cache never changes an answer: every run of check, lint and
format --check with the cache says what the same run with --no-cache says, across
edits, renames, touches, replacements, settings and selections changed between runs,
damaged entries, concurrent runs and pruning."""

import json
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import tidewright
import tidewright_core
from tidewright import cache
from tidewright.cli import main

SUMMARY_TIME = re.compile(r" in \d+\.\d\d s")
COMMANDS = (["check"], ["lint"], ["format", "--check"])

NOTEBOOK = {
    "nbformat": 4, "nbformat_minor": 5, "metadata": {"language_info": {"name": "python"}},
    "cells": [{"cell_type": "code", "metadata": {}, "outputs": [], "execution_count": None,
               "source": "import os\nimport sys\nx  =  sys.argv\n"}],
}

TREE = {
    "pyproject.toml": '[tool.tidewright]\nselect = ["TW", "E", "F"]\n',
    "pkg/__init__.py": "from .mod import thing\n",
    "pkg/mod.py": '"""Module."""\n\nimport os\n\n\ndef thing():\n    """Do it."""\n    return  1\n',
    "pkg/clean.py": '"""Clean."""\n\nLIMIT = 3\n',
    "pkg/broken.py": "def f(:\n    pass\n",
    "tests/test_x.py": "import pytest\nlong_name_here = 'a very long line ' + 'x' * 20 + 'y' * 30 + 'z' * 30 + 'w'\n",
    "nb.ipynb": json.dumps(NOTEBOOK),
}


def write(root, name, text):
    path = root / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(text.encode() if isinstance(text, str) else text)
    return path


def edit(root):
    write(root, "pkg/clean.py", '"""Clean."""\n\nLIMIT = 3\nimport sys\n')


def rename(root):
    (root / "pkg" / "mod.py").rename(root / "pkg" / "dom.py")  # a name as long


def rename_back_over(root):
    # The name of a file that had other contents: its old answer is not this file's.
    (root / "pkg" / "clean.py").rename(root / "pkg" / "mod.py")


def touch(root):
    os.utime(root / "pkg" / "broken.py")


def replace_keeping_size_and_time(root):
    path = root / "pkg" / "mod.py"  # the edited clean.py, renamed
    info = path.stat()
    text = path.read_text()
    path.write_text(text.replace("LIMIT = 3", "limit = 3"))  # same length
    os.utime(path, ns=(info.st_atime_ns, info.st_mtime_ns))


def replace_by_rename(root):
    write(root, "new.py", "import os\nx=1\n")
    os.replace(root / "new.py", root / "pkg" / "mod.py")


def fix_broken(root):
    write(root, "pkg/broken.py", "def f():\n    pass\n")


def settings(text):
    def change(root):
        write(root, "pyproject.toml", "[tool.tidewright]\n" + text)
    return change


def notebook_edit(root):
    document = dict(NOTEBOOK, cells=[dict(NOTEBOOK["cells"][0], source="import os\nprint(os)\n")])
    write(root, "nb.ipynb", json.dumps(document))


def other_notebooks(root):
    write(root, "r.ipynb", json.dumps(dict(NOTEBOOK, metadata={"kernelspec": {"language": "R"}})))
    write(root, "cut.ipynb", json.dumps(NOTEBOOK)[:40])


def add_unreadable(root):
    os.mkfifo(root / "pkg" / "pipe.py")


def remove_unreadable(root):
    (root / "pkg" / "pipe.py").unlink()


def not_utf8(root):
    write(root, "pkg/latin.py", b"s = '\xe9'\n")


def delete(root):
    (root / "tests" / "test_x.py").unlink()


# Applied one after the other; after each, every command runs with the cache, twice,
# and without it.
STEPS = [
    ("first run", lambda root: None),
    ("edit", edit),
    ("rename", rename),
    ("rename another over the old name", rename_back_over),
    ("touch", touch),
    ("replace keeping size and time", replace_keeping_size_and_time),
    ("replace by rename", replace_by_rename),
    ("fix a broken file", fix_broken),
    ("narrower select", settings('select = ["TW1", "F"]\n')),
    ("per-file-ignores", settings('select = ["TW", "E", "F"]\nper-file-ignores = { "pkg/*" = ["F401"] }\n')),
    ("line-length", settings('select = ["TW", "E", "F"]\nline-length = 40\n')),
    ("profile", settings('select = ["TW", "E", "F"]\nprofile = "strict"\n')),
    ("target-version", settings('select = ["TW", "E", "F"]\ntarget-version = "py314"\n')),
    ("format-width", settings('select = ["TW", "E", "F"]\nformat-width = 40\n')),
    ("notebook edit", notebook_edit),
    ("notebooks of another language and cut short", other_notebooks),
    ("unreadable file", add_unreadable),
    ("unreadable file gone", remove_unreadable),
    ("not UTF-8", not_utf8),
    ("delete", delete),
]

# Flags that change the selection or reading between runs of the same step.
FLAG_SETS = [[], ["--select", "F401,TW2"], ["--ignore", "E"], ["--target-version", "py312"]]


def outcome(capsys, argv):
    status = main(argv)
    captured = capsys.readouterr()
    return status, captured.out, SUMMARY_TIME.sub(" in T s", captured.err)


def flags_for(command, flags):
    if command[0] == "format" and flags[:1] in (["--select"], ["--ignore"]):
        return []  # format has no selection
    return flags


@pytest.fixture
def tree(tmp_path, monkeypatch):
    root = tmp_path / "proj"
    for name, text in TREE.items():
        write(root, name, text)
    monkeypatch.chdir(root)
    return root


def test_cached_runs_say_what_uncached_runs_say(tree, capsys):
    for label, step in STEPS:
        step(tree)
        for command in COMMANDS:
            for flags in FLAG_SETS:
                argv = [*command, *flags_for(command, flags), "."]
                expected = outcome(capsys, [*argv, "--no-cache"])
                first = outcome(capsys, argv)
                again = outcome(capsys, argv)
                assert first == expected, (label, argv)
                assert again == expected, (label, argv)
    assert (tree / ".tidewright_cache" / ".gitignore").read_text().splitlines()[-1] == "*"


def entries(root, folder=".tidewright_cache"):
    return sorted(p for p in (root / folder / cache.ENTRIES).rglob("*") if p.is_file())


def test_the_cache_answers_and_no_cache_leaves_it_alone(tree, capsys):
    outcome(capsys, ["lint", ".", "--no-cache"])
    assert not (tree / ".tidewright_cache").exists()
    expected = outcome(capsys, ["lint", "."])
    stored = entries(tree)
    assert stored
    # A doctored entry with the right key is what the next run reports: the cache is
    # read, not just written.
    target = next(p for p in stored if "mod.py" in p.read_text())
    entry = json.loads(target.read_text())
    entry["value"] = [["pkg/mod.py", 1, 1, "F401", "error", "doctored"]]
    target.write_text(json.dumps(entry))
    status, out, _ = outcome(capsys, ["lint", "."])
    assert "pkg/mod.py:1:1: F401 doctored" in out.splitlines()
    assert outcome(capsys, ["lint", ".", "--no-cache"]) == expected


def damage(path, how):
    data = path.read_bytes()
    entry = json.loads(data)
    if how == "truncated":
        path.write_bytes(data[: len(data) // 2])
    elif how == "empty":
        path.write_bytes(b"")
    elif how == "garbage":
        path.write_bytes(b"\x00\xff not json")
    elif how == "other key":
        entry["key"] = "0" * 64
        path.write_text(json.dumps(entry))
    elif how == "no value":
        del entry["value"]
        path.write_text(json.dumps(entry))
    elif how == "rows of the wrong shape":
        entry["value"] = [["pkg/mod.py", "1", 1, "F401", "error", "x"]] if isinstance(entry["value"], list) else 3
        path.write_text(json.dumps(entry))
    elif how == "a verdict where rows belong":
        entry["value"] = True if isinstance(entry["value"], list) else [["a.py", 1, 1, "E1", "error", "x"]]
        path.write_text(json.dumps(entry))
    elif how == "a folder":
        path.unlink()
        path.mkdir()


@pytest.mark.parametrize("how", ["truncated", "empty", "garbage", "other key", "no value",
                                 "rows of the wrong shape", "a verdict where rows belong", "a folder"])
@pytest.mark.parametrize("command", COMMANDS)
def test_a_damaged_entry_is_a_miss(tree, capsys, command, how):
    argv = [*command, "."]
    expected = outcome(capsys, [*argv, "--no-cache"])
    outcome(capsys, argv)
    for path in entries(tree):
        damage(path, how)
    assert outcome(capsys, argv) == expected
    assert outcome(capsys, argv) == expected


def test_a_changed_core_or_package_never_answers_from_older_entries(tree, capsys, monkeypatch):
    expected = outcome(capsys, ["lint", "."])
    for path in entries(tree):  # every entry says something the files do not
        entry = json.loads(path.read_text())
        entry["value"] = [["pkg/mod.py", 1, 1, "F401", "error", "stale"]]
        path.write_text(json.dumps(entry))
    fingerprint = cache._code_fingerprint()
    monkeypatch.setattr(cache, "_code_fingerprint", lambda: [fingerprint, "rebuilt"])
    assert outcome(capsys, ["lint", "."]) == expected
    monkeypatch.setattr(tidewright, "__version__", tidewright.__version__ + ".post1")
    monkeypatch.setattr(cache, "_code_fingerprint", lambda: fingerprint)
    assert outcome(capsys, ["lint", "."]) == expected


def test_cache_dir_setting_and_unwritable_folder(tree, capsys):
    write(tree, "pyproject.toml", '[tool.tidewright]\ncache-dir = "build/twcache"\n')
    expected = outcome(capsys, ["check", ".", "--no-cache"])
    assert outcome(capsys, ["check", "."]) == expected
    assert entries(tree, "build/twcache") and not (tree / ".tidewright_cache").exists()
    write(tree, "pyproject.toml", '[tool.tidewright]\ncache-dir = "blocked/cache"\n')
    write(tree, "blocked", "a file where the folder would be\n")
    status, out, err = outcome(capsys, ["check", "."])
    assert (status, out) == expected[:2]
    assert "the cache is not used" in err
    write(tree, "pyproject.toml", '[tool.tidewright]\ncache-dir = 3\n')
    status, _, err = outcome(capsys, ["check", "."])
    assert status == 2 and "'cache-dir' must be the name of a folder" in err


def test_pruning_keeps_the_newest_entries_below_the_limits(tmp_path):
    folder = tmp_path / "entries"
    for i in range(20):
        path = folder / f"{i:02}" / "entry"
        path.parent.mkdir(parents=True)
        path.write_bytes(b"x" * 100)
        os.utime(path, ns=(i * 10**9, i * 10**9))
    cache.prune(str(folder), 30, 10**6)  # below both limits: nothing goes
    assert len(list(folder.rglob("entry"))) == 20
    cache.prune(str(folder), 10, 10**6)
    assert sorted(int(p.parent.name) for p in folder.rglob("entry")) == list(range(12, 20))
    cache.prune(str(folder), 100, 500)  # by size: 400 bytes kept at most
    assert sorted(int(p.parent.name) for p in folder.rglob("entry")) == list(range(16, 20))


def test_a_run_past_the_limit_prunes_and_still_answers_right(tree, capsys, monkeypatch):
    monkeypatch.setattr(cache, "MAX_ENTRIES", 3)
    for name in range(10):
        write(tree, f"more/m{name}.py", f"import os{name}\n")
    expected = outcome(capsys, ["lint", ".", "--no-cache"])
    assert outcome(capsys, ["lint", "."]) == expected
    assert len(entries(tree)) <= 3
    assert outcome(capsys, ["lint", "."]) == expected


CONCURRENT = """
import sys
from tidewright.cli import main
sys.exit(main(["lint", ".", "-q"]))
"""


def test_concurrent_runs_share_the_cache_safely(tree):
    for name in range(150):
        write(tree, f"many/m{name}.py", f"import os\nx{name} = ( 1)\n" * (name % 7 + 1))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([
        os.path.dirname(tidewright_core.__file__), str(Path(tidewright.__file__).parents[1])]))
    expected = subprocess.run([sys.executable, "-c", CONCURRENT.replace('"-q"', '"-q", "--no-cache"')],
                              env=env, capture_output=True, text=True, timeout=300)
    for _ in range(2):  # the first round writes while others read, the second reads
        runs = [subprocess.Popen([sys.executable, "-c", CONCURRENT], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True) for _ in range(4)]
        for run in runs:
            out, err = run.communicate(timeout=300)
            assert (run.returncode, out, err) == (expected.returncode, expected.stdout, expected.stderr)
    assert not [p for p in (tree / ".tidewright_cache").rglob("*") if p.name.endswith(".tidewright-tmp")]
