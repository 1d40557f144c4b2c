"""The programs CPython's own test suites hand to the compiler: every string constant
passed as the source argument of compile(), exec(), eval(), ast.parse() and of the
test helpers that compile their argument (check_syntax_error and friends), and the
source lines of the doctest examples in the test modules' docstrings. Read from the
native interpreters' Lib/test (found through pyenv) at run time.

As a script it compares twc with CPython on them per grammar:

    python3 tests/oracle/cpython_snippets.py [--grammar 3.13] [--examples 5]
"""

import argparse
import ast
import doctest
import os
import sys
from typing import Iterator

from oracle import native_python

# Functions whose first argument (or `source`/`src` argument) is a program.
COMPILERS = {"compile", "exec", "eval", "parse", "check_syntax_error", "_check_error", "check_error",
             "assertInvalid", "assertValid", "check_ast_roundtrip", "check_src_roundtrip", "_check_content",
             "check", "check_suite", "check_expr", "check_syntax_warning", "assert_ast", "_compile"}


def _called_name(func: ast.expr) -> str | None:
    if isinstance(func, ast.Name):
        return func.id
    if isinstance(func, ast.Attribute):
        return func.attr
    return None


def _source_argument(call: ast.Call) -> ast.expr | None:
    for kw in call.keywords:
        if kw.arg in ("source", "src", "code", "statement"):
            return kw.value
    if not call.args:
        return None
    first = call.args[0]
    # self.check_syntax_error(src) and friends: the first argument; a method called
    # with an explicit test case object takes the second.
    if isinstance(first, ast.Name) and first.id == "self" and len(call.args) > 1:
        return call.args[1]
    return first


def _strings_in(tree: ast.AST) -> Iterator[str]:
    for node in ast.walk(tree):
        if not isinstance(node, ast.Call) or _called_name(node.func) not in COMPILERS:
            continue
        arg = _source_argument(node)
        if isinstance(arg, ast.Constant) and isinstance(arg.value, (str, bytes)):
            value = arg.value
            if isinstance(value, bytes):
                try:
                    value = value.decode("utf-8")
                except UnicodeDecodeError:
                    continue
            yield value


def _doctest_sources(tree: ast.Module) -> Iterator[str]:
    parser = doctest.DocTestParser()
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant) and isinstance(node.value, str) and ">>> " in node.value:
            try:
                examples = parser.get_examples(node.value)
            except ValueError:
                continue
            for ex in examples:
                yield ex.source


def snippets(version: str) -> Iterator[tuple]:
    """(name, source) of every program the native interpreter's Lib/test compiles,
    each distinct source once."""
    python = native_python(version)
    if python is None:
        return
    base = os.path.join(os.path.dirname(os.path.dirname(python)), "lib", "python" + version)
    test_dir = os.path.join(base, "test")
    seen = set()
    for root, _, files in sorted(os.walk(test_dir)):
        for f in sorted(files):
            if not f.endswith(".py"):
                continue
            path = os.path.join(root, f)
            try:
                with open(path, encoding="utf-8") as fh:
                    tree = ast.parse(fh.read())
            except (SyntaxError, UnicodeDecodeError, ValueError):
                continue
            rel = os.path.relpath(path, base)
            for i, src in enumerate(list(_strings_in(tree)) + list(_doctest_sources(tree))):
                if src in seen or "\0" in src:
                    continue
                seen.add(src)
                yield ("%s#%d" % (rel, i), src)


def main(argv=None) -> int:
    import syntax_diff
    from oracle import Oracle, VERSIONS

    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--grammar", action="append", choices=VERSIONS)
    ap.add_argument("--source", choices=("3.12", "3.13"), help="whose Lib/test (default: both)")
    ap.add_argument("--examples", type=int, default=5)
    args = ap.parse_args(argv)
    sources = [args.source] if args.source else ["3.12", "3.13"]
    cases, seen = [], set()
    for v in sources:
        for name, src in snippets(v):
            if src not in seen:
                seen.add(src)
                cases.append((name, "cpython-tests", src))
    print("%d programs" % len(cases))
    clean = True
    for version in args.grammar or VERSIONS:
        with Oracle(version) as o:
            if native_python(version) is None:
                tally = syntax_diff.run(version, cases, oracle=o, examples=args.examples)
            else:
                with Oracle(version, native=True) as native:
                    tally = syntax_diff.run(version, cases, oracle=o, native=native, examples=args.examples)
        print(tally.report(examples=args.examples))
        clean &= tally.clean
    return 0 if clean else 1


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    sys.exit(main())
