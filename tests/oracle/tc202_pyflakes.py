#!/usr/bin/env python3
"""TC202 (an import that nothing reads) against pyflakes 3.4.0's unused-import
findings on the standard library (a measurement for the lead, not a CI test):

    PYTHONPATH=build/py/312:python python3.12 tests/oracle/tc202_pyflakes.py [--examples 3]

Both run over the files of the pyodide 3.12 standard library (tidewright_core's
lint_files with select ["TC202"]; pyflakes' UnusedImport messages). A finding is
matched by file, line and name (ours: the bound name; pyflakes: its first, last or
"as" component). Every unmatched finding is classified by what its file or import
shows, so that each class of difference can be explained.
"""
import argparse
import ast
import collections
import re
import sys
from pathlib import Path

import pyflakes
import pyflakes.api
import pyflakes.messages
import tidewright_core as core

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import corpus  # noqa: E402


class Collect:
    def __init__(self):
        self.messages = []

    def flake(self, message):
        self.messages.append(message)

    def unexpectedError(self, *args):
        pass

    def syntaxError(self, *args):
        pass


def pyflakes_unused(source, name):
    reporter = Collect()
    pyflakes.api.check(source, name, reporter)
    out = set()
    for m in reporter.messages:
        if isinstance(m, pyflakes.messages.UnusedImport):
            text = m.message_args[0]
            names = {text.split(" as ")[-1]} if " as " in text else {text.split(".")[0], text.split(".")[-1]}
            out.add((m.lineno, frozenset(names)))
    return out


def classify(source, line, name, side, name_of_file=""):
    """Why a finding is only on one side: what the import and its file show."""
    lines = source.splitlines()
    text = lines[line - 1] if 0 < line <= len(lines) else ""
    words = set(re.findall(r"\w+", source))
    if side == "pyflakes":
        if name_of_file.endswith("__init__.py"):
            return "file is __init__.py (TC202 is not reported there)"
        if re.search(r"from\s+\S+\s+import\s+\*", source):
            return "module has a wildcard import (our analysis is off)"
        if re.search(r"\b(exec|eval|vars|locals|globals)\b", source):
            return "module reads exec/eval/vars/locals/globals (our analysis is off)"
        if re.search(r"^\s*(type\s+\w+|(async\s+)?def\s+\w+\[|class\s+\w+\[)", source, re.M):
            return "module has a type-parameter scope (our analysis is off)"
        if re.search(r"\bas\s+" + re.escape(name) + r"\b", text) and re.search(r"import\s+" + re.escape(name) + r"\s+as", text):
            return "explicit re-export 'import x as x' (kept by us)"
        strings = " ".join(n.value for n in ast.walk(ast.parse(source)) if isinstance(n, ast.Constant) and isinstance(n.value, str))
        if re.search(r"\b" + re.escape(name) + r"\b", strings):
            return "name mentioned in a string (kept by us: __all__, docstrings, annotations in strings)"
        if re.search(r"#\s*type:.*\b" + re.escape(name) + r"\b", source):
            return "name in a type comment (kept by us)"
        return "bound again in the same block (try/except ImportError fallback, kept by us)"
    if re.match(r"\s+(from\s+\S+\s+)?import\b", text):
        for node in ast.walk(ast.parse(source)):
            if isinstance(node, ast.ClassDef) and any(
                    isinstance(b, (ast.Import, ast.ImportFrom)) and b.lineno == line for b in node.body):
                return "import in a class body (a class attribute; pyflakes does not report class scopes)"
    return "other"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--examples", type=int, default=3)
    args = parser.parse_args()
    assert pyflakes.__version__ == "3.4.0"
    cases = [(n, s) for n, s in corpus.pyodide_stdlib("3.12")]
    ours_rows = core.lint_files([(n, s.encode()) for n, s in cases], ["TC202"], [], jobs=0)
    counts = collections.Counter()
    classes = collections.Counter()
    examples = collections.defaultdict(list)
    for (name, source), rows in zip(cases, ours_rows):
        if rows is None:
            counts["files not compiled by us"] += 1
            continue
        try:
            theirs = pyflakes_unused(source, name)
        except (SyntaxError, RecursionError):
            counts["files pyflakes cannot read"] += 1
            continue
        counts["files"] += 1
        # pyflakes places a finding at the import statement, ours at the alias.
        statement = {}
        for node in ast.walk(ast.parse(source)):
            if isinstance(node, (ast.Import, ast.ImportFrom)):
                for a in node.names:
                    statement[a.lineno] = node.lineno
        mine = {(statement.get(r[1], r[1]), r[5].split("'")[1]) for r in rows}
        matched_theirs = set()
        for line, bound in mine:
            hit = next((t for t in theirs if t[0] == line and bound in t[1]), None)
            if hit:
                counts["findings both"] += 1
                matched_theirs.add(hit)
            else:
                counts["findings only ours"] += 1
                key = "only ours: " + classify(source, line, bound, "ours")
                classes[key] += 1
                if len(examples[key]) < args.examples:
                    examples[key].append(f"{name}:{line} {bound}")
        for t in theirs - matched_theirs:
            counts["findings only pyflakes"] += 1
            bound = sorted(t[1])[-1]
            key = "only pyflakes: " + classify(source, t[0], bound, "pyflakes", name)
            classes[key] += 1
            if len(examples[key]) < args.examples:
                examples[key].append(f"{name}:{t[0]} {'/'.join(sorted(t[1]))}")
    for key, n in sorted(counts.items()):
        print(f"{key:40} {n}")
    for key, n in classes.most_common():
        print(f"{n:6}  {key}")
        for e in examples[key]:
            print("          " + e)


if __name__ == "__main__":
    main()
