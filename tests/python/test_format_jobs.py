"""`tidewright format` on several threads says and writes exactly what it says and
writes on one: the same lines on both streams in the same order, the same exit status
and the same files afterwards, over a tree of every outcome."""

import json
import os
import re

import pytest

from tidewright import workers
from tidewright.cli import main

NOTEBOOK = json.dumps({
    "nbformat": 4, "nbformat_minor": 5, "metadata": {"language_info": {"name": "python"}},
    "cells": [{"cell_type": "code", "metadata": {}, "outputs": [], "execution_count": None,
               "source": ["x  =  1\n", "%time y  =  2\n"]}],
})

# name -> bytes: files that change, stay, cannot be read as Python, or as notebooks
TREE = {
    "a/spacing.py": b"x  =  [1 ,2]\n",
    "a/clean.py": b"x = [1, 2]\n",
    "a/broken.py": b"def f(:\n    pass\n",
    "a/latin.py": b"s = '\xe9'\n",
    "a/bom.py": "\ufeffy  =  3\n".encode(),
    "a/long.py": b"value = function_name(argument_one, argument_two, argument_three, argument_four)\n",
    "b/nb.ipynb": NOTEBOOK.encode(),
    "b/not_json.ipynb": b"{ nope",
    "b/stub.pyi": b"def f( a ) -> int : ...\n",
    "b/crlf.py": b"a  =  1\r\nb = 2\r\n",
}
MANY = {f"c/m{i:03}.py": (b"x  =  %d\n" % i if i % 3 else b"x = %d\n" % i) for i in range(60)}

SUMMARY_TIME = re.compile(r" in \d+\.\d\d s")


def build(root):
    for name, data in {**TREE, **MANY}.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    os.mkfifo(root / "a" / "pipe.py")  # named below: cannot be read


def outcome(root, capsys, argv):
    status = main(["format", "--isolated", *argv, "a", "b", "c", "a/pipe.py"])
    captured = capsys.readouterr()
    files = {str(path.relative_to(root)): path.read_bytes() for path in sorted(root.rglob("*")) if path.is_file() and not path.is_fifo()}
    return status, captured.out, SUMMARY_TIME.sub(" in T s", captured.err), files


@pytest.mark.parametrize("mode", [["--check"], ["--diff"], ["--check", "--diff"], [], ["--width", "40"]])
def test_threads_say_and_write_what_one_thread_does(tmp_path, capsys, monkeypatch, mode):
    results = {}
    for label, jobs, variable in (("one", "1", None), ("three", "3", None), ("variable", "0", "4")):
        root = tmp_path / label
        build(root)
        monkeypatch.chdir(root)
        if variable is None:
            monkeypatch.delenv(workers.THREADS_VARIABLE, raising=False)
        else:
            monkeypatch.setenv(workers.THREADS_VARIABLE, variable)
        results[label] = outcome(root, capsys, [*mode, "--jobs", jobs])
    status, out, err, files = results["one"]
    assert status == 2  # the broken, undecodable and unreadable files
    assert "a/pipe.py: cannot be read" in err
    assert results["three"] == results["one"]
    assert results["variable"] == results["one"]
    if not mode:
        assert files["a/spacing.py"] != TREE["a/spacing.py"]  # in place: written


@pytest.mark.parametrize("jobs, variable, inputs, expected", [
    (1, None, 10, 1),
    (3, "7", 10, 3),  # the flag wins
    (5, None, 2, 2),  # never more threads than inputs
    (0, "6", 10, 6),
    (0, "6", 0, 1),
    (0, "junk", 10, None),  # not a number: one per processor
    (0, "-2", 10, None),
    (0, "0", 10, None),
])
def test_thread_count(monkeypatch, jobs, variable, inputs, expected):
    monkeypatch.setattr(workers.os, "cpu_count", lambda: 5)
    if variable is None:
        monkeypatch.delenv(workers.THREADS_VARIABLE, raising=False)
    else:
        monkeypatch.setenv(workers.THREADS_VARIABLE, variable)
    assert workers.threads(jobs, inputs) == (5 if expected is None else expected)


@pytest.mark.parametrize("count", [1, 2, 5])
def test_ordered_keeps_the_input_order_and_raises_in_place(count):
    def slow_first(item):
        if item == 7:
            raise ValueError(item)
        return item * item

    results = workers.ordered(slow_first, range(20), count)
    assert [next(results) for _ in range(7)] == [i * i for i in range(7)]
    with pytest.raises(ValueError):
        next(results)
