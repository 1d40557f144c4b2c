#!/usr/bin/env python3
"""The lexical report's read statuses against CPython's own symtable module, on the
corpora (a measurement for the lead, not a CI test):

    python3.12 tests/oracle/lexical_symtable.py [--twc build/twc] [--native] [--examples 3]

Run it with Python 3.12 (its symtable follows the 3.12 grammar that `twc lexical
--grammar 3.12` reads). For every module whose report is complete (no wildcard
import, dynamic namespace access or type-parameter scope), every read (a Name in Load
context) is classified by CPython: the read's symbol table is found by walking the
tree with the tables (a def, class, lambda or generator expression enters the child
table of its name and line), and its symbol is local (local or cell), free
(-> closure) or global; a global is split into module (the module table binds the
name), builtin (a builtins name or a name every module has) and unresolved.
With --keep-going the modules with limits are compared too (the walk runs past
them, as for the E721 check). Ours maps comprehension -> local, implicit_class -> closure. Every pair of
differing classes is counted, with examples.
"""
import argparse
import ast
import builtins
import collections
import os
import subprocess
import sys
import symtable
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import corpus  # noqa: E402

IMPLICIT = {"__name__", "__file__", "__spec__", "__path__", "__doc__", "__loader__", "__cached__",
            "__package__", "__builtins__", "__annotations__"}
BUILTINS = set(dir(builtins))
OURS = {"local": "local", "comprehension": "local", "closure": "closure", "implicit_class": "closure",
        "module": "module", "builtin_or_implicit": "builtin", "unresolved": "unresolved"}


def mangle(private, name):
    if not private or not name.startswith("__") or name.endswith("__") or "." in name:
        return name
    stripped = private.lstrip("_")
    return "_" + stripped + name if stripped else name


class Walker(ast.NodeVisitor):
    """CPython's class of every read, keyed by (line, 1-based character column)."""

    def __init__(self, top, lines):
        self.top = top
        self.lines = lines
        self.stack = [(top, None)]
        self.claimed = set()
        self.out = {}

    def child(self, name, line):
        table, _ = self.stack[-1]
        for c in table.get_children():
            if c.get_id() not in self.claimed and c.get_name() == name and c.get_lineno() == line:
                self.claimed.add(c.get_id())
                return c
        raise LookupError(f"no table {name} at line {line}")

    def classify(self, table, name):
        try:
            s = table.lookup(name)
        except KeyError:
            s = None
        if table.get_type() == "module" or s is None:
            module_bound = self.module_bound(name)
        if s is not None and table.get_type() != "module":
            if s.is_free():
                return "closure"
            if s.is_local():
                return "local"
        elif s is not None and module_bound:
            return "local"
        if self.module_bound(name):
            return "module"
        if name in BUILTINS or name in IMPLICIT:
            return "builtin"
        return "unresolved"

    def module_bound(self, name):
        try:
            s = self.top.lookup(name)
        except KeyError:
            return False
        return s.is_assigned() or s.is_imported() or s.is_parameter() or s.is_namespace()

    def column(self, node):
        return len(self.lines[node.lineno - 1].encode()[: node.col_offset].decode(errors="replace")) + 1

    def visit_Name(self, node):
        if isinstance(node.ctx, ast.Load):
            table, private = self.stack[-1]
            self.out[(node.lineno, self.column(node))] = (node.id, self.classify(table, mangle(private, node.id)))

    def enter(self, node, name, body, private=None):
        table = self.child(name, node.lineno)
        self.stack.append((table, private if private is not None else self.stack[-1][1]))
        body()
        self.stack.pop()

    def visit_FunctionDef(self, node):
        for d in node.decorator_list:
            self.visit(d)
        self.visit(node.args)  # defaults and annotations: outside (3.12)
        if node.returns:
            self.visit(node.returns)
        self.enter(node, node.name, lambda: [self.visit(s) for s in node.body])

    visit_AsyncFunctionDef = visit_FunctionDef

    def visit_arguments(self, node):
        for d in node.defaults + [d for d in node.kw_defaults if d]:
            self.visit(d)
        for a in node.posonlyargs + node.args + node.kwonlyargs + [x for x in (node.vararg, node.kwarg) if x]:
            if a.annotation:
                self.visit(a.annotation)

    def visit_Lambda(self, node):
        self.visit(node.args)
        self.enter(node, "lambda", lambda: self.visit(node.body))

    def visit_ClassDef(self, node):
        for e in node.decorator_list + node.bases + [k.value for k in node.keywords]:
            self.visit(e)
        self.enter(node, node.name, lambda: [self.visit(s) for s in node.body], private=node.name)

    def visit_GeneratorExp(self, node):
        self.visit(node.generators[0].iter)

        def inner():
            self.visit(node.elt)
            for i, g in enumerate(node.generators):
                self.visit(g.target)
                if i:
                    self.visit(g.iter)
                for c in g.ifs:
                    self.visit(c)

        self.enter(node, "genexpr", inner)


def ours(twc, folder, files, keep_going):
    out = subprocess.run([twc, "lexical", "--grammar", "3.12"] + (["--keep-going"] if keep_going else []) + files, capture_output=True, text=True, check=True,
                         cwd=folder).stdout
    reports, current = {}, None
    for line in out.splitlines():
        if line.startswith("== "):
            path, state = line[3:].rsplit(" ", 1)
            current = reports[path] = {"state": state, "reads": {}}
        elif not line.startswith("import "):
            parts = line.split(" ")
            current["reads"][(int(parts[0]), int(parts[1]))] = (parts[3], parts[2])
    return reports


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--twc", default=str(HERE.parent.parent / "build" / "twc"))
    parser.add_argument("--native", action="store_true", help="also the native 3.12 library with its tests")
    parser.add_argument("--examples", type=int, default=3)
    parser.add_argument("--keep-going", action="store_true",
                        help="also the modules whose limits switch the lint road's analysis off")
    args = parser.parse_args()
    assert sys.version_info[:2] == (3, 12), "run with Python 3.12"
    cases = list(corpus.pyodide_stdlib("3.12"))
    if args.native and corpus.native_lib_available("3.12"):
        cases += list(corpus.native_lib("3.12"))
    counts = collections.Counter()
    pairs = collections.Counter()
    examples = collections.defaultdict(list)
    with tempfile.TemporaryDirectory() as folder:
        names = []
        for i, (name, source) in enumerate(cases):
            path = f"{i:05d}.py"
            Path(folder, path).write_text(source, encoding="utf-8")
            names.append((path, name, source))
        reports = {}
        for k in range(0, len(names), 200):
            reports.update(ours(os.path.abspath(args.twc), folder, [p for p, _, _ in names[k:k + 200]],
                                args.keep_going))
        for path, name, source in names:
            report = reports.get(path)
            if not report or report["state"] == "refused" or (report["state"] != "complete" and not args.keep_going):
                counts["modules " + (report["state"] if report else "missing")] += 1
                continue
            try:
                top = symtable.symtable(source, name, "exec")
                walker = Walker(top, source.splitlines() or [""])
                walker.visit(ast.parse(source))
            except (SyntaxError, ValueError, LookupError, RecursionError) as e:
                counts["modules CPython's walk failed"] += 1
                examples["walk failed"].append(f"{name}: {e}")
                continue
            counts["modules compared"] += 1
            theirs = walker.out
            for at in set(theirs) | set(report["reads"]):
                a, b = report["reads"].get(at), theirs.get(at)
                if a is None or b is None:
                    counts["reads only " + ("CPython" if a is None else "ours")] += 1
                    examples["only " + ("CPython" if a is None else "ours")].append(f"{name}:{at[0]}:{at[1]} {a or b}")
                    continue
                counts["reads"] += 1
                mine = OURS[a[1]]
                if mine == b[1]:
                    counts["reads agree"] += 1
                else:
                    key = f"ours {a[1]} / CPython {b[1]}"
                    pairs[key] += 1
                    if len(examples[key]) < args.examples:
                        examples[key].append(f"{name}:{at[0]}:{at[1]} {a[0]}")
    for key, n in sorted(counts.items()):
        print(f"{key:40} {n}")
    for key, n in pairs.most_common():
        print(f"{key:40} {n}")
        for e in examples[key]:
            print("    " + e)
    for key in ("only CPython", "only ours", "walk failed"):
        for e in examples[key][: args.examples]:
            print(f"  {key}: {e}")


if __name__ == "__main__":
    main()
