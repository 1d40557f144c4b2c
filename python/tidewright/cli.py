"""The `tidewright` command (also `python -m tidewright`)."""

import argparse
import difflib
import json
import os
import sys
import textwrap
import time

import tidewright
from tidewright import config as configuration
from tidewright import output
from tidewright.discover import Discovery
from tidewright.models import Settings
from tidewright.validation import compile_error_tuple

ALWAYS_REPORTED = ("TW000", "TW001", "TW002")
CHECK_SELECT = ["TW"]
LINT_SELECT = ["E", "F", "W", "TC"]
SOURCE_SUFFIXES = (".py", ".pyi")
CHUNK = 256  # files per call of the batch functions, so progress can be shown

EXIT_CODES = """\
exit status:
  0  no findings (or --exit-zero), every file read
  1  findings, or files that format would change
  2  a usage or configuration error, or a file that could not be read or processed
"""

CONFIG_HELP = """\
configuration:
  [tool.tidewright] in the nearest pyproject.toml above the paths (or --config FILE)
  sets select, ignore, profile, line-length, function-preferred-lines,
  function-max-lines, main-max-lines, format-width, exclude and per-file-ignores;
  command-line flags win. Its select serves both check and lint: each command takes
  the entries that name its codes (TW for check, the others for lint) and keeps its
  default selection when none does. Folders never searched: .git, virtual environments (any
  folder holding pyvenv.cfg), build, dist, __pycache__, .tox, .nox, node_modules,
  caches, and inside a git work tree what git ignores. Files named on the command
  line are always read (unless --force-exclude).
"""


class UsageError(Exception):
    """Bad flags or configuration: exit status 2."""


class Run:
    """The outcome of one command: rows for standard output, problems for standard
    error, and the counts for the summary."""

    def __init__(self, args):
        self.args = args
        self.rows = []
        self.problems = 0
        self.changed = 0
        self.files = 0

    def problem(self, text):
        print(f"tidewright: {text}", file=sys.stderr)
        self.problems += 1

    def note(self, text):
        if not self.args.quiet:
            print(f"tidewright: {text}", file=sys.stderr)

    def status(self):
        if self.problems:
            return 2
        if (self.rows or self.changed) and not getattr(self.args, "exit_zero", False):
            return 1
        return 0


def code_list(text):
    return [code.strip() for code in text.split(",") if code.strip()]


def core():
    try:
        import tidewright_core
    except ImportError as error:
        raise UsageError(f"the native core tidewright_core cannot be imported ({error}); "
                         "reinstall tidewright with pip") from None
    return tidewright_core


# --- configuration -----------------------------------------------------------------

def load_config(args):
    named = [args.stdin_filename if p == "-" and args.stdin_filename else p for p in args.paths]
    try:
        return configuration.discover(named, args.config, args.isolated)
    except configuration.ConfigError as error:
        raise UsageError(str(error)) from None


def pick(flag, cfg, key, default):
    """A command-line value wins over the configuration, which wins over the default."""
    if flag is not None:
        return flag
    return cfg.get(key, default)


def concerns_check(code):
    """Whether a select entry names codes of `check` (TW), as opposed to `lint`'s."""
    return code.startswith("TW") or "TW".startswith(code)


def concerns_lint(code):
    return not code.startswith("TW")


def selection(args, cfg, default, concerns):
    """select and ignore of a command. The configuration's select serves every command:
    each takes the entries that name its codes, and keeps its default when none does
    (select = ["TW1"] narrows check and leaves lint as it is). A --select flag is taken
    as it is."""
    if args.select is not None:
        select = code_list(args.select)
    else:
        select = [code for code in cfg.get("select", []) if concerns(code)] or default
    ignore = code_list(args.ignore) if args.ignore is not None else cfg.get("ignore", [])
    return list(select), list(ignore)


def settings_for(args, cfg):
    select, ignore = selection(args, cfg, CHECK_SELECT, concerns_check)
    try:
        return Settings(
            profile=pick(args.profile, cfg, "profile", "default"),
            line_length=pick(args.line_length, cfg, "line-length", Settings.line_length),
            function_preferred_lines=pick(args.function_preferred_lines, cfg, "function-preferred-lines",
                                          Settings.function_preferred_lines),
            function_max_lines=pick(args.function_max_lines, cfg, "function-max-lines",
                                    Settings.function_max_lines),
            main_max_lines=pick(args.main_max_lines, cfg, "main-max-lines", Settings.main_max_lines),
            select=select, ignore=ignore)
    except ValueError as error:
        raise UsageError(str(error)) from None


def inputs(args, cfg, suffixes, run):
    """The files of the run in order; "-" stands for standard input."""
    exclude = code_list(args.exclude) if args.exclude is not None else cfg.get("exclude", [])
    discovery = Discovery(suffixes, cfg.root, exclude, args.force_exclude)
    found = []
    for path in args.paths:
        if path == "-":
            found.append("-")
        else:
            found.extend(discovery.files([path]))
    for path in discovery.missing:
        run.problem(f"{path}: no such file or folder")
    return found


def display_name(args, path):
    return (args.stdin_filename or "-") if path == "-" else path


def read(run, path):
    try:
        if path == "-":
            return sys.stdin.buffer.read()
        with open(path, "rb") as handle:
            return handle.read()
    except OSError as error:
        run.problem(f"{path}: cannot be read: {error.strerror or error}")
        return None


def keep(cfg, rows):
    """Rows minus what per-file-ignores removes (never TW000-TW002)."""
    kept = []
    cache = {}
    for row in rows:
        ignored = cache.get(row[0])
        if ignored is None:
            ignored = cache[row[0]] = tuple(cfg.per_file_ignores(row[0]))
        if row[3] in ALWAYS_REPORTED or not row[3].startswith(ignored):
            kept.append(tuple(row))
    return kept


def declined(run, path, verb):
    run.problem(f"{path}: not {verb}: it compiles, but nests deeper than the native core follows, "
                "and this host has no Python engine to take it over")


def refusal(text, path):
    """The TW001 row of a file the core declined, or None when it compiles."""
    error = compile_error_tuple(text.removeprefix("\ufeff"), path)
    return None if error is None else (path, error[0], error[1], "TW001", "error", error[2])


def decode_for_refusal(raw):
    return raw.decode("utf-8", "replace")


def chunks(items, size):
    for start in range(0, len(items), size):
        yield items[start:start + size]


# --- check -------------------------------------------------------------------------

def command_check(args, run, cfg):
    tw = core()
    settings = settings_for(args, cfg)
    paths = inputs(args, cfg, SOURCE_SUFFIXES, run)
    run.files = len(paths)
    progress = output.Progress(len(paths), "checking")
    done = 0
    batch = [p for p in paths if p != "-"]
    if "-" in paths:
        raw = read(run, "-")
        if raw is not None:
            _take(run, cfg, display_name(args, "-"), tw.check_source(display_name(args, "-"), raw, settings),
                  "checked")
    use_batch = True
    for chunk in chunks(batch, CHUNK):
        results = None
        if use_batch:
            try:
                results = tw.check_files(chunk, settings, args.jobs)
            except NotImplementedError:
                use_batch = False  # this build checks one file at a time
            except OSError:
                results = None  # some file cannot be read: take them one by one
        if results is None:
            results = []
            for path in chunk:
                raw = read(run, path)
                results.append(False if raw is None else tw.check_source(path, raw, settings))
        for path, rows in zip(chunk, results):
            if rows is not False:
                _take(run, cfg, path, rows, "checked")
        done += len(chunk)
        progress.update(done)
    progress.close()


def _take(run, cfg, path, rows, verb):
    if rows is None:
        declined(run, path, verb)
    else:
        run.rows.extend(keep(cfg, rows))


# --- lint --------------------------------------------------------------------------

def command_lint(args, run, cfg):
    tw = core()
    select, ignore = selection(args, cfg, LINT_SELECT, concerns_lint)
    paths = inputs(args, cfg, SOURCE_SUFFIXES, run)
    run.files = len(paths)
    progress = output.Progress(len(paths), "linting")
    done = 0
    for chunk in chunks(paths, CHUNK):
        snapshots = []
        for path in chunk:
            raw = read(run, path)
            if raw is not None:
                snapshots.append((display_name(args, path), raw))
        try:
            results = tw.lint_files(snapshots, select, ignore, args.jobs)
        except NotImplementedError as error:
            raise Unavailable("lint", error) from None
        for (path, raw), rows in zip(snapshots, results):
            if rows is None:
                row = refusal(decode_for_refusal(raw), path)
                if row is None:
                    declined(run, path, "linted")
                else:
                    run.rows.append(row)
            else:
                run.rows.extend(keep(cfg, rows))
        done += len(chunk)
        progress.update(done)
    progress.close()


class Unavailable(Exception):
    """The native core of this installation lacks what a command needs."""

    def __init__(self, command, error):
        super().__init__(f"{command}: not available in this installation: {error}")


# --- format ------------------------------------------------------------------------

def command_format(args, run, cfg):
    tw = core()
    width = pick(args.width, cfg, "format-width", None)
    paths = inputs(args, cfg, (*SOURCE_SUFFIXES, ".ipynb"), run)
    run.files = len(paths)
    progress = output.Progress(len(paths), "formatting")
    for done, path in enumerate(paths, 1):
        _format_one(tw, args, run, path, width)
        progress.update(done)
    progress.close()


def _format_one(tw, args, run, path, width):
    name = display_name(args, path)
    raw = read(run, path)
    if raw is None:
        return
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        run.problem(f"{name}: not formatted: the file is not UTF-8")
        return
    notebook = name.endswith(".ipynb")
    bom = "\ufeff" if text.startswith("\ufeff") and not notebook else ""
    body = text[len(bom):]
    try:
        result = tw.format_text(body, name, width=width, notebook=notebook)
    except NotImplementedError as error:
        raise Unavailable("format", error) from None
    if result is None:
        if notebook:
            try:
                json.loads(body)
            except ValueError as error:
                run.problem(f"{name}: not formatted: not valid notebook JSON ({error})")
                return
            run.note(f"{name}: left unchanged: a code cell cannot be formatted safely")
            return
        row = refusal(body, name)
        if row is None:
            run.note(f"{name}: left unchanged: it cannot be formatted safely")
        else:
            run.rows.append(row)
        return
    result = bom + result
    if result == text:
        if path == "-" and not (args.check or args.diff):
            sys.stdout.write(text)
        return
    run.changed += 1
    if args.diff:
        sys.stdout.writelines(difflib.unified_diff(
            text.splitlines(keepends=True), result.splitlines(keepends=True), fromfile=name, tofile=name))
    elif args.check:
        print(f"would reformat {name}")
    elif path == "-":
        sys.stdout.write(result)
    else:
        try:
            with open(path, "w", encoding="utf-8", newline="") as handle:
                handle.write(result)
        except OSError as error:
            run.problem(f"{name}: cannot be written: {error.strerror or error}")
            return
        if not args.quiet:
            print(f"reformatted {name}", file=sys.stderr)


# --- command line ------------------------------------------------------------------

def version_text():
    try:
        import tidewright_core
        core_text = f"tidewright_core {tidewright_core.__version__}, Python grammar {tidewright_core.PYTHON_GRAMMAR}"
    except ImportError:
        core_text = "the native core tidewright_core is not installed"
    return f"tidewright {tidewright.__version__} ({core_text})"


class Formatter(argparse.RawDescriptionHelpFormatter):
    """Help with the flags aligned, the description wrapped and the epilog's
    sections kept as written."""

    def __init__(self, prog):
        super().__init__(prog, max_help_position=32)

    def _format_text(self, text):
        if text and "\n" not in text:
            text = textwrap.fill(text, 80)
        return super()._format_text(text)


def parser():
    top = argparse.ArgumentParser(
        prog="tidewright", formatter_class=Formatter,
        description="tidewright: a Python code-quality tool (own rules, pyflakes/pycodestyle-compatible "
                    "lint, formatter) on a native core that reads Python exactly as CPython does.",
        epilog="Run 'tidewright COMMAND --help' for the flags of a command.\n\n" + EXIT_CODES)
    top.add_argument("--version", action="version", version=version_text(),
                     help="print the versions of tidewright and its core, and the Python grammar checked")
    commands = top.add_subparsers(dest="command", required=True, metavar="COMMAND",
                                  help="check, lint or format")

    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("paths", nargs="*", metavar="PATH", default=None,
                        help="files or folders (default: the current folder); '-' reads standard input")
    common.add_argument("--stdin-filename", metavar="NAME",
                        help="the name that standard input ('-', read by default when this is given) stands "
                             "for, in output, in per-file-ignores and to tell a notebook (.ipynb)")
    common.add_argument("--config", metavar="FILE",
                        help="the pyproject.toml to read [tool.tidewright] from "
                             "(default: the nearest one above the paths)")
    common.add_argument("--isolated", action="store_true", help="read no configuration file")
    common.add_argument("--exclude", metavar="GLOBS",
                        help="comma-separated glob patterns of files and folders not to search "
                             "(replaces the configuration's exclude)")
    common.add_argument("--force-exclude", action="store_true",
                        help="skip excluded files also when they are named on the command line "
                             "(for pre-commit and editors, which name every file)")
    common.add_argument("-q", "--quiet", action="store_true", help="no summary and no notes on standard error")
    common.add_argument("--color", choices=("auto", "always", "never"), default="auto",
                        help="colour the text output: auto (default) only on a terminal and without NO_COLOR")

    findings = argparse.ArgumentParser(add_help=False)
    findings.add_argument("--select", metavar="CODES",
                          help="comma-separated code prefixes to report (replaces the configuration's select)")
    findings.add_argument("--ignore", metavar="CODES",
                          help="comma-separated code prefixes not to report (replaces the configuration's ignore)")
    findings.add_argument("--jobs", type=non_negative, default=0, metavar="N",
                          help="worker threads (default 0: one per processor)")
    findings.add_argument("--output-format", choices=output.FORMATS, default="text",
                          help="text (default: path:line:column: CODE message), json (an array of "
                               "objects), github (workflow annotations) or sarif (SARIF 2.1.0)")
    findings.add_argument("--exit-zero", action="store_true",
                          help="exit 0 even when there are findings (2 still means a problem)")

    always = "TW000-TW002 (internal fault, syntax error, undecodable file) are always reported, " \
             "whatever --select and --ignore say."
    check = commands.add_parser(
        "check", parents=[common, findings], formatter_class=Formatter,
        help="the tool's own rules (TW codes) on .py and .pyi files",
        description="Check .py and .pyi files against the tool's own rules (TW codes: lines and module "
                    "constants TW1, names TW2, docstrings TW3, annotations TW4, sizes TW5). " + always,
        epilog=CONFIG_HELP + "\n" + EXIT_CODES)
    check.add_argument("--profile", choices=("default", "strict"), default=None,
                       help="strict adds the strict-only naming rules TW203, TW205-TW207")
    for flag, default, what in (("--line-length", 100, "longest line in characters (TW101)"),
                                ("--function-preferred-lines", 40, "function length above which TW501 "
                                                                   "suggests a split"),
                                ("--function-max-lines", 80, "function length above which TW502 reports"),
                                ("--main-max-lines", 40, "length of the __main__ block above which TW503 "
                                                         "reports")):
        check.add_argument(flag, type=non_negative, default=None, metavar="N", help=f"{what} (default {default})")
    check.set_defaults(run=command_check)

    lint = commands.add_parser(
        "lint", parents=[common, findings], formatter_class=Formatter,
        help="pyflakes/pycodestyle-compatible checks (F, E, W) and correctness checks (TC)",
        description="Lint .py and .pyi files: pyflakes- and pycodestyle-compatible checks (F, E, W codes, "
                    "default selection E,F,W,TC) and correctness and binding checks (TC codes). A file that "
                    "does not compile is reported as TW001 with CPython's message. " + always,
        epilog=CONFIG_HELP + "\n" + EXIT_CODES)
    lint.set_defaults(run=command_lint)

    fmt = commands.add_parser(
        "format", parents=[common], formatter_class=Formatter,
        help="normalise spacing of .py/.pyi files and notebook code cells",
        description="Normalise the spacing of .py and .pyi files and of the Python code cells of notebooks "
                    "(.ipynb), and with a width wrap long lines at brackets. A result is written only when "
                    "it is proven to keep the program's meaning. With '-' the formatted text goes to "
                    "standard output.",
        epilog=CONFIG_HELP + "\n" + EXIT_CODES)
    mode = fmt.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true",
                      help="write nothing; list the files that would change (exit 1 if any)")
    mode.add_argument("--diff", action="store_true",
                      help="write nothing; print a unified diff of the changes (exit 1 if any)")
    fmt.add_argument("--width", type=non_negative, default=None, metavar="N",
                     help="wrap lines longer than N characters at brackets (default: the configuration's "
                          "format-width, else no wrapping)")
    fmt.set_defaults(run=command_format)
    return top


def non_negative(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if value < 0:
        raise argparse.ArgumentTypeError(f"must not be negative: {value}")
    return value


def main(argv=None):
    args = parser().parse_args(argv)
    if not args.paths:
        args.paths = ["-"] if args.stdin_filename else ["."]
    if args.paths.count("-") > 1:
        print("tidewright: '-' (standard input) may be given once", file=sys.stderr)
        return 2
    run = Run(args)
    start = time.monotonic()
    try:
        cfg = load_config(args)
        args.run(args, run, cfg)
    except (UsageError, Unavailable) as error:
        print(f"tidewright {args.command}: {error}" if isinstance(error, UsageError)
              else f"tidewright {error}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("tidewright: interrupted", file=sys.stderr)
        return 130
    try:
        if run.rows or getattr(args, "output_format", "text") in ("json", "sarif"):
            output_format = getattr(args, "output_format", "text")
            colour = output_format == "text" and output.use_colour(args.color, sys.stdout)
            sys.stdout.write(output.render(run.rows, output_format, colour))
        sys.stdout.flush()
    except BrokenPipeError:
        # The reader went away (| head): stop quietly, as other command-line tools do.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return run.status()
    if not args.quiet:
        extra = []
        if args.command == "format":
            verb = "would be reformatted" if args.check or args.diff else "reformatted"
            extra.append(f"{run.changed} {verb}")
        if run.problems:
            extra.append(f"{run.problems} could not be processed")
        sys.stderr.write(output.summary(args.command, run.files, run.rows, time.monotonic() - start,
                                        ", ".join(extra)))
    return run.status()
