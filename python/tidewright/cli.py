"""python -m tidewright check|lint|format PATH...

check   the tool's own rules (TW codes) on every .py file
lint    pyflakes/pycodestyle-compatible checks (F, E, W) and correctness checks (TC)
format  normalise spacing of .py files and notebook code cells (.ipynb); --check
        only reports the files that would change

Findings print as "path:line:column: CODE message". Exit status: 0 nothing found,
1 findings (or files to reformat), 2 some file could not be processed.
"""

import argparse
import os
import sys

import tidewright_core

from tidewright.models import Settings
from tidewright.validation import compile_error_tuple

SKIPPED_DIRS = {"__pycache__", "node_modules"}


def find_files(paths, suffixes):
    """The files named, and every file with one of `suffixes` below the directories
    named (hidden directories skipped), in a stable order."""
    for path in paths:
        if os.path.isdir(path):
            for root, dirs, files in os.walk(path):
                dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d not in SKIPPED_DIRS)
                for name in sorted(files):
                    if name.endswith(suffixes):
                        yield os.path.join(root, name)
        else:
            yield path


def codes(text):
    return [code.strip() for code in text.split(",") if code.strip()]


class Run:
    """Collects the outcome of one command: findings go to stdout, problems to stderr."""

    def __init__(self):
        self.found = False
        self.failed = False

    def finding(self, path, line, column, code, message):
        print(f"{path}:{line}:{column}: {code} {message}")
        self.found = True

    def problem(self, text):
        print(f"tidewright: {text}", file=sys.stderr)
        self.failed = True

    def status(self):
        return 2 if self.failed else 1 if self.found else 0


def read(run, path):
    try:
        with open(path, "rb") as handle:
            return handle.read()
    except OSError as error:
        run.problem(f"{path}: {error.strerror or error}")
        return None


def report_refusal(run, path, text, action="checked"):
    """A file the core declined: CPython's compile error as TW001, else a note that
    this host has no Python engine to check it with."""
    # A byte-order mark is an encoding detail, not part of the program.
    error = compile_error_tuple(text.removeprefix("\ufeff"), path)
    if error is None:
        run.problem(f"{path}: not {action}: the native core declined it and this host has no Python engine")
    else:
        run.finding(path, error[0], error[1], "TW001", error[2])


def command_check(args, run):
    settings = Settings(profile=args.profile, line_length=args.line_length,
                        select=codes(args.select), ignore=codes(args.ignore))
    for path in find_files(args.paths, (".py",)):
        raw = read(run, path)
        if raw is None:
            continue
        rows = tidewright_core.check_source(path, raw, settings)
        if rows is None:
            run.problem(f"{path}: not checked: the native core declined it and this host has no Python engine")
            continue
        for row_path, line, column, code, _severity, message in rows:
            run.finding(row_path, line, column, code, message)


def command_lint(args, run):
    snapshots = []
    for path in find_files(args.paths, (".py",)):
        raw = read(run, path)
        if raw is not None:
            snapshots.append((path, raw))
    results = tidewright_core.lint_files(snapshots, codes(args.select), codes(args.ignore), args.jobs)
    for (path, raw), rows in zip(snapshots, results):
        if rows is None:
            report_refusal(run, path, raw.decode("utf-8", "replace"))
            continue
        for row_path, line, column, code, _severity, message in rows:
            run.finding(row_path, line, column, code, message)


def command_format(args, run):
    for path in find_files(args.paths, (".py", ".ipynb")):
        raw = read(run, path)
        if raw is None:
            continue
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            run.problem(f"{path}: not formatted: the file is not UTF-8")
            continue
        notebook = path.endswith(".ipynb")
        result = tidewright_core.format_text(text, path, width=args.width, notebook=notebook)
        if result is None:
            if notebook:
                run.problem(f"{path}: not formatted: it cannot be formatted safely")
            else:
                report_refusal(run, path, text, "formatted")
        elif result != text:
            if args.check:
                print(f"would reformat {path}")
            else:
                with open(path, "w", encoding="utf-8", newline="") as handle:
                    handle.write(result)
                print(f"reformatted {path}")
            run.found = True


def parser():
    top = argparse.ArgumentParser(prog="python -m tidewright", description=__doc__.splitlines()[0])
    commands = top.add_subparsers(dest="command", required=True)

    check = commands.add_parser("check", help="the tool's own rules (TW codes)")
    check.add_argument("--select", default="TW", help="comma-separated code prefixes to report")
    check.add_argument("--ignore", default="", help="comma-separated code prefixes not to report")
    check.add_argument("--profile", default="default", help='"strict" adds the strict-only naming rules')
    check.add_argument("--line-length", type=int, default=Settings.line_length)
    check.set_defaults(run=command_check)

    lint = commands.add_parser("lint", help="pyflakes/pycodestyle-compatible and correctness checks")
    lint.add_argument("--select", default="E,F,W,TC", help="comma-separated code prefixes to report")
    lint.add_argument("--ignore", default="", help="comma-separated code prefixes not to report")
    lint.add_argument("--jobs", type=int, default=0, help="worker threads (0: one per processor)")
    lint.set_defaults(run=command_lint)

    fmt = commands.add_parser("format", help="normalise spacing (.py files and notebooks)")
    fmt.add_argument("--check", action="store_true", help="only report the files that would change")
    fmt.add_argument("--width", type=int, default=None, help="wrap lines longer than this at brackets")
    fmt.set_defaults(run=command_format)

    for command in (check, lint, fmt):
        command.add_argument("paths", nargs="+", metavar="PATH", help="files or directories")
    return top


def main(argv=None):
    args = parser().parse_args(argv)
    run = Run()
    try:
        args.run(args, run)
    except NotImplementedError as error:
        run.problem(f"{args.command}: {error}")
    except ValueError as error:
        run.problem(str(error))
    return run.status()
