"""The `tidewright` command (also `python -m tidewright`)."""

import argparse
import difflib
import json
import os
import sys
import textwrap
import time
from collections import Counter
from contextlib import nullcontext
from typing import NamedTuple

import tidewright
from tidewright import config as configuration
from tidewright import fixing, notebooks, output, registry, rule_help, run_views, safe_io, workers
from tidewright.cache import NoCache, open_cache
from tidewright.codes import check_codes, lint_codes, selector_problem, selects_any
from tidewright.discover import Discovery
from tidewright.models import Settings
from tidewright.target import TARGETS, lowest_allowed
from tidewright.validation import checked_grammar, compile_error_tuple, judges_checked_grammar

CHECK_SELECT = ["TW"]
LINT_SELECT = ["E", "F", "TC"]
SOURCE_SUFFIXES = (".py", ".pyi")
CHECKED_SUFFIXES = (*SOURCE_SUFFIXES, notebooks.SUFFIX)  # what check and lint search folders for
CHUNK = 256  # files per call of the batch functions, so progress can be shown

EXIT_CODES = """\
exit status:
  0  no findings (or --exit-zero), every file read; format: every file formatted or left as it is
  1  findings, or files that format --check or --diff would change
  2  a usage or configuration error, or a file that could not be read or processed (format: also
     a file that does not compile)
"""

CONFIG_HELP = """\
configuration:
  [tool.tidewright] in the nearest pyproject.toml above the paths (or --config FILE)
  sets select, ignore, profile, line-length, function-preferred-lines,
  function-max-lines, main-max-lines, format-width, exclude, per-file-ignores,
  cache-dir and target-version (else the lowest version [project] requires-python allows, clamped to
  3.12-3.14); command-line flags win. Its select serves both check and lint: each command takes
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
    error, and the counts for the summary. Text and GitHub rows are written as they
    come (a large tree can have hundreds of thousands); JSON and SARIF, being one
    document, are kept for the end."""

    def __init__(self, args):
        self.args = args
        self.output_format = getattr(args, "output_format", "text")
        self.statistics = getattr(args, "statistics", False)
        self.streamed = self.output_format in ("text", "github") and not self.statistics
        self.colour = self.output_format == "text" and output.use_colour(args.color, sys.stdout)
        self.rows = []  # kept for JSON and SARIF
        self.counts = Counter()  # findings by code
        self.problems = 0
        self.changed = 0
        self.files = 0
        self.visited = 0  # files format has dealt with
        self.grammar = None  # the grammar files are read with (None: the core's own)
        self.max_file_size = safe_io.DEFAULT_MAX_FILE_SIZE  # larger files are reported, not read
        self.progress = None  # the progress line on standard error, cleared before any message
        self.warnings = 0
        self.said = 0  # lines said on standard error (problems, warnings, notes)
        self.recorded = None  # when a list, the rows reported go here too (the cache keeps them)

    def track(self, total, verb):
        self.progress = output.Progress(total, verb)
        return self.progress

    def _clear_progress(self):
        if self.progress is not None:
            self.progress.clear()

    def report(self, rows):
        if not rows:
            return
        if self.recorded is not None:
            self.recorded.extend(rows)
        self.counts.update(row[3] for row in rows)
        if self.streamed:
            self._clear_progress()  # the terminal may show both streams
            sys.stdout.write(output.render(rows, self.output_format, self.colour))
        elif not self.statistics:
            self.rows.extend(rows)

    def finish(self):
        if self.statistics:
            sys.stdout.write(run_views.statistics(self.counts, self.output_format))
        elif not self.streamed:
            sys.stdout.write(output.render(self.rows, self.output_format))
        sys.stdout.flush()

    def problem(self, text):
        self._clear_progress()
        self.said += 1
        print(f"tidewright: {text}", file=sys.stderr)
        self.problems += 1

    def problem_row(self, row):
        """A finding that makes the input unusable for the command (a file `format`
        cannot read as Python): on standard error as a text row, exit status 2."""
        self._clear_progress()
        self.said += 1
        print(output.text(row, False), file=sys.stderr)
        self.problems += 1

    def warn(self, text):
        """Something passed over that the run goes on without (exit status 2 only when
        nothing at all could be read)."""
        self._clear_progress()
        self.said += 1
        print(f"tidewright: warning: {text}", file=sys.stderr)
        self.warnings += 1

    def say(self, line):
        """A line of its own on standard error."""
        self._clear_progress()
        self.said += 1
        print(line, file=sys.stderr)

    def note(self, text):
        self._clear_progress()
        self.said += 1
        if not self.args.quiet:
            print(f"tidewright: {text}", file=sys.stderr)

    def status(self):
        if self.problems or (self.warnings and not self.files):
            return 2
        # Formatting in place is success; only what --check or --diff finds pending is
        # reported with 1, as findings are.
        pending = self.changed and (getattr(self.args, "check", False) or getattr(self.args, "diff", False))
        if (self.counts or pending) and not getattr(self.args, "exit_zero", False):
            return 1
        return 0


def code_list(text):
    return [code.strip() for code in text.split(",") if code.strip()]


def selector_list(flag, text, codes=None, command=None):
    """The selectors of a --select/--ignore/--extend-select value: each must name some
    known code (with `codes`, one of the command's own), or the run is a usage error."""
    selectors = [entry.strip() for entry in text.split(",")]
    for selector in selectors:
        problem = selector_problem(selector)
        if problem is None and codes is not None and not selects_any(selector, codes):
            problem = f"'{selector}' names no code that {command} reports"
        if problem is not None:
            raise UsageError(f"{flag}: {problem}")
    return selectors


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
    as it is; --extend-select adds to either."""
    own = check_codes() if default is CHECK_SELECT else lint_codes()
    if args.select is not None:
        select = selector_list("--select", args.select, own, args.command)
    else:
        select = [code for code in cfg.get("select", []) if concerns(code)] or default
    if args.extend_select is not None:
        select = [*select, *selector_list("--extend-select", args.extend_select, own, args.command)]
    ignore = selector_list("--ignore", args.ignore) if args.ignore is not None else cfg.get("ignore", [])
    return list(select), list(ignore)


def grammar_for(args, cfg):
    """The grammar the run reads files with ("3.12", "3.13", "3.14"), or None for the
    core's own (the running interpreter's)."""
    target = pick(args.target_version, cfg, "target-version", None)
    if target is not None:
        return TARGETS[target]
    if cfg.requires_python:
        return lowest_allowed(cfg.requires_python)
    return None


def settings_for(args, cfg):
    select, ignore = selection(args, cfg, CHECK_SELECT, concerns_check)
    limits = registry.defaults()
    try:
        return Settings(
            profile=pick(args.profile, cfg, "profile", "default"),
            line_length=pick(args.line_length, cfg, "line-length", limits["line-length"]),
            function_preferred_lines=pick(args.function_preferred_lines, cfg, "function-preferred-lines",
                                          limits["function-preferred-lines"]),
            function_max_lines=pick(args.function_max_lines, cfg, "function-max-lines",
                                    limits["function-max-lines"]),
            main_max_lines=pick(args.main_max_lines, cfg, "main-max-lines", limits["main-max-lines"]),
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
    for path, why in discovery.skipped:
        run.warn(f"{path}: skipped: {why}")
    return found


def display_name(args, path):
    return (args.stdin_filename or "-") if path == "-" else path


def read(run, path):
    """The bytes of a file of the run (regular files only, at most the size limit),
    or None after saying why it cannot be read."""
    raw = read_then(run, path, lambda raw: raw)
    if isinstance(raw, OSError):
        run.problem(f"{path}: cannot be read: {safe_io.reason(raw)}")
        return None
    return raw


def read_then(run, path, then):
    """then(the file's bytes), or the OSError that reading it raised (said by no one:
    safe on a worker thread)."""
    try:
        if path == "-":
            raw = safe_io.read_bounded(sys.stdin.buffer, run.max_file_size)
        else:
            raw = safe_io.read_regular(path, run.max_file_size)
    except OSError as error:
        return error
    return then(raw)


def keep(cfg, rows):
    """Rows minus what per-file-ignores removes (never the always-reported codes)."""
    if not cfg.get("per-file-ignores"):
        return rows
    always = registry.always_reported()
    kept = []
    cache = {}
    for row in rows:
        ignored = cache.get(row[0])
        if ignored is None:
            ignored = cache[row[0]] = tuple(cfg.per_file_ignores(row[0]))
        if row[3] in always or not row[3].startswith(ignored):
            kept.append(tuple(row))
    return kept


def declined(run, path, verb):
    if judges_checked_grammar(run.grammar):
        run.problem(f"{path}: not {verb}: it compiles, but nests deeper than the native core follows, "
                    "and this host has no Python engine to take it over")
    else:
        running = "%d.%d" % sys.version_info[:2]
        run.problem(f"{path}: not {verb}: it nests deeper than the native core follows, and Python {running} "
                    f"running here cannot judge the {checked_grammar(run.grammar)} grammar in its place")


def refusal(text, path, grammar):
    """The TW001 row of a file the core declined, or None when it compiles."""
    error = compile_error_tuple(text.removeprefix("\ufeff"), path, grammar)
    if error is None:
        return None
    return (path, error[0], error[1], "TW001", registry.rule("TW001").severity, error[2])


def decode_for_refusal(raw):
    return raw.decode("utf-8", "replace")


def chunks(items, size):
    for start in range(0, len(items), size):
        yield items[start:start + size]


# --- notebooks ---------------------------------------------------------------------

def notebook_module(tw, run, name, raw):
    """The Python of a notebook as one module, or None when it is skipped (said)."""
    try:
        cells = notebooks.python_cells(raw.decode("utf-8"))
    except UnicodeDecodeError:
        run.problem(f"{name}: cannot be read: the notebook is not UTF-8")
        return None
    except notebooks.NotNotebook as error:
        run.problem(f"{name}: cannot be read: {error}")
        return None
    except notebooks.OtherLanguage as error:
        run.note(f"{name}: skipped: {error}")
        return None
    return notebooks.Module(cells, tw._cell_python)


def notebook_rows(module, path, rows):
    """A notebook's rows over its module, placed in their cells; those that cannot
    apply to a notebook left out."""
    return [notebooks.placed(module, path, row) for row in rows if notebooks.applies(module, row)]


def imports_atop_their_cells(tw, module, rows, grammar):
    """The module lines of E402 rows whose import stands at the top of its own cell
    (where a notebook has it run first): each such cell linted alone for E402."""
    cells = {}
    for row in rows:
        if row[3] == "E402":
            text, first = module.cell_text(row[1])
            if text is not None:
                cells[first] = text
    if not cells:
        return set()
    firsts = list(cells)
    alone = tw.lint_files([(f"cell{first}.py", cells[first].encode()) for first in firsts], ["E402"], [], 1,
                          grammar=grammar)
    still = {row[1] + first - 1 for first, found in zip(firsts, alone) for row in found or () if row[3] == "E402"}
    return {row[1] for row in rows if row[3] == "E402"} - still


# --- check -------------------------------------------------------------------------

def command_check(args, run, cfg):
    tw = core()
    settings = settings_for(args, cfg)
    grammar = run.grammar = grammar_for(args, cfg)
    paths = inputs(args, cfg, CHECKED_SUFFIXES, run)
    run.files = len(paths)
    progress = run.track(len(paths), "checking")
    stored_rows = open_cache(run, args, cfg, [settings, grammar])
    done = 0
    batch = []
    for path in paths:
        if path == "-" or notebooks.is_notebook(path):
            _check_one(tw, args, run, cfg, path, settings, grammar, stored_rows)
        else:
            batch.append(path)
    caching = not isinstance(stored_rows, NoCache)
    use_batch = True
    for chunk in chunks(batch, CHUNK):
        # With the cache, each file is read here for its key: the stored answer is
        # taken, or the file is checked and its answer kept if it still has the bytes
        # of the key once checked (the core reads it again).
        seen = [read_then(run, path, bytes) if caching else None for path in chunk]
        stored = [stored_rows.get(path, raw) if isinstance(raw, bytes) else None for path, raw in zip(chunk, seen)]
        misses = [path for path, rows in zip(chunk, stored) if rows is None]
        results = None
        # The core reads up to its own limit: a file above the configured one goes the
        # single-file road, whose reading reports it.
        if use_batch and misses and not any(safe_io.larger_than(path, run.max_file_size) for path in misses):
            try:
                results = tw.check_files(misses, settings, args.jobs, grammar=grammar)
            except NotImplementedError:
                use_batch = False  # this build checks one file at a time
            except OSError as error:
                # Some file cannot be read (taken one by one below, each saying why),
                # or the worker threads cannot start.
                if not str(error).startswith(tuple(f"{path}: " for path in misses)):
                    use_batch = False
                    run.note(f"cannot start the worker threads ({error}); checking one file at a time")
            except (MemoryError, RuntimeError):
                pass  # one file at a time, so that only the file at fault fails
        if results is None:
            results = []
            for path in misses:
                raw = read(run, path)
                results.append(False if raw is None else checked(tw, run, path, raw, settings, grammar))
        found = iter(results)
        for path, raw, rows in zip(chunk, seen, stored):
            if rows is not None:
                run.report([tuple(row) for row in rows])
                continue
            rows = next(found)
            if rows is False:
                continue
            unchanged = isinstance(raw, bytes) and read_then(run, path, bytes) == raw
            with stored_rows.recording(run, path, raw) if unchanged else nullcontext():
                _take(run, cfg, path, rows, "checked")
        done += len(chunk)
        progress.update(done)
    stored_rows.close()
    progress.close()


def _check_one(tw, args, run, cfg, path, settings, grammar, results):
    """Standard input or a notebook, checked on its own."""
    name = display_name(args, path)
    raw = read(run, path)
    if raw is None:
        return
    stored = results.get(name, raw)
    if stored is not None:
        run.report([tuple(row) for row in stored])
        return
    with results.recording(run, name, raw):
        check_snapshot(tw, run, cfg, name, raw, settings, grammar)


def check_snapshot(tw, run, cfg, name, raw, settings, grammar):
    """Checks one file's bytes (a notebook's JSON when the name says so): rows reported,
    problems said."""
    if not notebooks.is_notebook(name):
        rows = checked(tw, run, name, raw, settings, grammar)
        if rows is not False:
            _take(run, cfg, name, rows, "checked")
        return
    module = notebook_module(tw, run, name, raw)
    if module is not None:
        check_module(tw, run, cfg, name, module, settings, grammar)


def check_module(tw, run, cfg, name, module, settings, grammar):
    """Checks a notebook's Python (a notebooks.Module): rows placed in their cells."""
    rows = checked(tw, run, name, module.text.encode(), settings, grammar)
    if rows is not False:
        _take(run, cfg, name, None if rows is None else notebook_rows(module, name, rows), "checked")


def checked(tw, run, name, raw, settings, grammar):
    """check_source of one file; False when the core fails on it (said), so that only
    that file fails."""
    try:
        return tw.check_source(name, raw, settings, grammar=grammar)
    except (MemoryError, RuntimeError) as error:
        run.problem(f"{name}: not checked: {fault(error)}")
        return False


def fault(error):
    """The words for a failure of the core on one file."""
    if isinstance(error, MemoryError):
        return "out of memory"
    if isinstance(error, RuntimeError) and not isinstance(error, RecursionError):
        return f"internal error: {error}"
    return f"internal error: {type(error).__name__}: {error}"


def _take(run, cfg, path, rows, verb):
    if rows is None:
        declined(run, path, verb)
    else:
        run.report(keep(cfg, rows))


# --- lint --------------------------------------------------------------------------

def command_lint(args, run, cfg):
    tw = core()
    select, ignore = selection(args, cfg, LINT_SELECT, concerns_lint)
    grammar = run.grammar = grammar_for(args, cfg)
    paths = inputs(args, cfg, CHECKED_SUFFIXES, run)
    run.files = len(paths)
    progress = run.track(len(paths), "linting")
    # Fixing writes files: its runs are worked out in full.
    results = NoCache() if fixing.wanted(args) else open_cache(run, args, cfg, [select, ignore, grammar])
    done = 0
    for chunk in chunks(paths, CHUNK):
        snapshots, modules, order = [], [], []  # order: (stored rows, or the name and bytes to keep)
        for path in chunk:
            raw = read(run, path)
            if raw is None:
                continue
            name = display_name(args, path)
            stored = results.get(name, raw)
            if stored is not None:
                order.append((stored, None))
                continue
            order.append((None, (name, raw)))
            module = None
            if notebooks.is_notebook(name):
                if fixing.wanted(args):
                    run.note(f"{name}: notebooks are not fixed yet; linted as they are")
                module = notebook_module(tw, run, name, raw)
                if module is None:
                    order.pop()
                    continue
                raw = module.text.encode()
            elif fixing.wanted(args):
                raw = fixing.fix_one(tw, run, args, cfg, path, name, raw, select, ignore, grammar)
                if raw is None or args.diff or args.fix_only:
                    order.pop()
                    continue
            snapshots.append((name, raw))
            modules.append(module)
        linted = zip(snapshots, modules, lint_chunk(tw, run, snapshots, select, ignore, args, grammar))
        for stored, read_as in order:
            if stored is not None:
                run.report([tuple(row) for row in stored])
                continue
            (path, raw), module, rows = next(linted)
            with results.recording(run, *read_as):
                lint_outcome(tw, run, cfg, path, raw, module, rows, grammar)
        done += len(chunk)
        progress.update(done)
    results.close()
    progress.close()


def lint_chunk(tw, run, snapshots, select, ignore, args, grammar):
    """lint_files over a chunk; when the call fails (memory, worker threads), the files
    one at a time, so that only the file at fault fails (False: said)."""
    try:
        return tw.lint_files(snapshots, select, ignore, args.jobs, grammar=grammar)
    except NotImplementedError as error:
        raise Unavailable("lint", error) from None
    except OSError as error:  # the worker threads cannot start
        if args.jobs == 1:
            raise UsageError(f"cannot start a worker thread: {error}") from None
        run.note(f"cannot start the worker threads ({error}); linting with one")
        args.jobs = 1
    except (MemoryError, RuntimeError):
        pass
    results = []
    for path, raw in snapshots:
        try:
            results.extend(tw.lint_files([(path, raw)], select, ignore, 1, grammar=grammar))
        except (MemoryError, RuntimeError, OSError) as error:
            run.problem(f"{path}: not linted: {fault(error)}")
            results.append(False)
    return results


def lint_outcome(tw, run, cfg, path, raw, module, rows, grammar):
    """Reports what lint_files found in one file (`raw`, over the notebook `module` when
    it is one): None means the core declined it, False that it failed (said)."""
    if rows is False:
        return
    if rows is None:
        row = refusal(decode_for_refusal(raw), path, grammar)
        if row is None:
            declined(run, path, "linted")
            return
        rows = [row]
    if module is not None:
        atop = imports_atop_their_cells(tw, module, rows, grammar)
        rows = notebook_rows(module, path, [r for r in rows if not (r[3] == "E402" and r[1] in atop)])
    run.report(keep(cfg, rows))


class Unavailable(Exception):
    """The native core of this installation lacks what a command needs."""

    def __init__(self, command, error):
        super().__init__(f"{command}: not available in this installation: {error}")


# --- format ------------------------------------------------------------------------

def command_format(args, run, cfg):
    tw = core()
    width = pick(args.width, cfg, "format-width", None)
    grammar = run.grammar = grammar_for(args, cfg)
    paths = inputs(args, cfg, CHECKED_SUFFIXES, run)
    run.files = len(paths)
    progress = run.track(len(paths), "formatting")
    # --check alone answers "would reformat" or nothing: that verdict is kept.
    verdicts = (open_cache(run, args, cfg, [width, grammar], valid=lambda value: isinstance(value, bool))
                if args.check and not args.diff else NoCache())

    def work(path):  # on a worker thread: nothing here speaks to the user
        def answer(raw):
            name = display_name(args, path)
            stored = verdicts.get(name, raw)
            return (raw, stored) if stored is not None else format_core(tw, name, raw, width, grammar)
        return path, read_then(run, path, answer)

    jobs = workers.threads(args.jobs, len(paths))
    for done, (path, outcome) in enumerate(workers.ordered(work, paths, jobs), 1):
        if isinstance(outcome, tuple) and not isinstance(outcome, CoreFormat):
            if outcome[1]:
                would_reformat(run, display_name(args, path))
        else:
            said, changed = run.said, run.changed
            _format_one(args, run, path, outcome, grammar)
            if run.said == said and not isinstance(outcome, OSError):
                verdicts.put(display_name(args, path), outcome.raw, run.changed > changed)
        run.visited = done
        progress.update(done)
    verdicts.close()
    progress.close()


def would_reformat(run, name):
    run.changed += 1
    print(f"would reformat {name}")


def _format_one(args, run, path, outcome, grammar):
    """Formats one file. Standard input follows the editor's road: standard output
    carries the formatted text, or the input byte for byte whenever it is left as it
    is, so that an editor piping its buffer through never loses it; only input that
    cannot be read as Python (or notebook JSON) gives nothing there, and exit status 2."""
    name = display_name(args, path)
    if isinstance(outcome, OSError):
        run.problem(f"{path}: cannot be read: {safe_io.reason(outcome)}")
        return
    raw = outcome.raw
    echo = path == "-" and not (args.check or args.diff)
    outcome = judged(run, name, outcome, grammar)
    if outcome is None:  # refused as input: said on standard error
        return
    text, result = outcome
    if result is None or result == text:
        if echo:
            write_bytes(raw)
        return
    if path != "-" and not (args.check or args.diff):
        _write(run, args, path, name, result)
        return
    if args.check and not args.diff:
        would_reformat(run, name)
        return
    run.changed += 1
    if args.diff:
        sys.stdout.writelines(difflib.unified_diff(
            text.splitlines(keepends=True), result.splitlines(keepends=True), fromfile=name, tofile=name))
    else:
        write_bytes(result.encode("utf-8"))


def _write(run, args, path, name, result):
    """Replaces the file whole (safe_io): counted as reformatted only once written, and
    an interrupt waits until it is counted and said."""
    with safe_io.interrupts_deferred():
        try:
            replaced = safe_io.replace_contents(path, result.encode("utf-8"))
        except OSError as error:
            run.problem(f"{name}: cannot be written, left unchanged: {safe_io.reason(error)}")
            return
        run.changed += 1
        if not args.quiet:
            run.say(f"reformatted {name}")
        if replaced.links_broken:
            run.note(f"{name}: was hard-linked: its {replaced.links_broken} other name(s) keep the old contents "
                     "(a file is replaced whole, never rewritten in place)")


def notebook_refusal(body):
    """Why the core leaves a notebook as it is when the reason is the notebook as a
    whole (None: one of its code cells); ValueError when it is no JSON."""
    duplicated = []

    def keep_pairs(pairs):
        if len({key for key, _ in pairs}) != len(pairs):
            duplicated.append(True)
        return dict(pairs)

    document = json.loads(body, object_pairs_hook=keep_pairs)
    if duplicated:
        return "the notebook holds duplicate JSON keys"
    nbformat = document.get("nbformat") if isinstance(document, dict) else None
    if type(nbformat) is not int or nbformat != 4:
        return "not a notebook of format 4 (nbformat)"
    try:
        notebooks.python_cells(body)
    except (notebooks.NotNotebook, notebooks.OtherLanguage) as error:
        return str(error)
    return None


def write_bytes(data):
    """Bytes to standard output as they are (no newline or encoding translation)."""
    sys.stdout.flush()
    sys.stdout.buffer.write(data)
    sys.stdout.buffer.flush()


class CoreFormat(NamedTuple):
    """What the core made of one file's bytes, before anything is said about it."""
    raw: bytes
    text: str | None  # None: the bytes are not UTF-8
    result: str | None = None  # the core's formatted body (None: it leaves the file as it is)
    error: BaseException | None = None  # the core's failure on the file


def format_core(tw, name, raw, width, grammar):
    """The core's formatting of one file's bytes (thread-safe: it says nothing)."""
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        return CoreFormat(raw, None)
    notebook = notebooks.is_notebook(name)
    body = text[1:] if text.startswith("\ufeff") and not notebook else text
    try:
        return CoreFormat(raw, text, tw.format_text(body, name, width=width, notebook=notebook, grammar=grammar))
    except (MemoryError, RuntimeError, NotImplementedError) as error:
        return CoreFormat(raw, text, error=error)


def formatted(tw, run, name, raw, width, grammar):
    """(text, formatted text) of one file, the formatted text None when the file stays
    as it is; None when the input is refused: not UTF-8, not valid notebook JSON, or not
    compiling (the diagnostic goes to standard error: it is an input error, exit 2)."""
    return judged(run, name, format_core(tw, name, raw, width, grammar), grammar)


def judged(run, name, core_format, grammar):
    """formatted() over what format_core found: the messages said, in the run's order."""
    text = core_format.text
    if text is None:
        run.problem(f"{name}: not formatted: the file is not UTF-8")
        return None
    notebook = notebooks.is_notebook(name)
    bom = "\ufeff" if text.startswith("\ufeff") and not notebook else ""
    body = text[len(bom):]
    result, error = core_format.result, core_format.error
    if isinstance(error, (MemoryError, RuntimeError)):
        run.problem(f"{name}: not formatted: {fault(error)}")
        return None
    if isinstance(error, NotImplementedError):
        if not notebook:
            raise Unavailable("format", error) from None
        # a core that formats source but not notebooks yet: the other files go on
        run.note(f"{name}: left unchanged: {error}")
        return text, None
    if result is not None:
        return text, bom + result
    if notebook:
        try:
            reason = notebook_refusal(body)
        except ValueError as error:
            run.problem(f"{name}: not formatted: not valid notebook JSON ({error})")
            return None
        run.note(f"{name}: left unchanged: {reason or 'a code cell cannot be formatted safely'}")
        return text, None
    row = refusal(body, name, grammar)
    if row is not None:
        run.problem_row(row)
        return None
    run.note(f"{name}: left unchanged: it cannot be formatted safely")
    return text, None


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


def registry_facts():
    """What the help texts quote from the rule registry, or None when the native core
    (which holds the registry) cannot be imported: the help then leaves them out."""
    try:
        return {"always": registry.code_ranges(registry.always_reported()),
                "strict": registry.code_ranges(registry.strict_only()),
                "limits": registry.defaults()}
    except ImportError:
        return None


def parser():
    top = argparse.ArgumentParser(
        prog="tidewright", formatter_class=Formatter,
        description="tidewright: a Python code-quality tool (own rules, pyflakes/pycodestyle-compatible "
                    "lint, formatter) on a native core that reads Python exactly as CPython does.",
        epilog="Run 'tidewright COMMAND --help' for the flags of a command.\n\n" + EXIT_CODES)
    top.add_argument("--version", action="version", version=version_text(),
                     help="print the versions of tidewright and its core, and the Python grammar checked")
    commands = top.add_subparsers(dest="command", required=True, metavar="COMMAND",
                                  help="check, lint, format, rule or server")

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
    common.add_argument("--target-version", choices=tuple(TARGETS), default=None,
                        help="the Python version the files are read as (default: the configuration's "
                             "target-version, else the lowest version requires-python allows, else the "
                             "running interpreter's)")
    common.add_argument("-q", "--quiet", action="store_true", help="no summary and no notes on standard error")
    common.add_argument("--show-settings", action="store_true",
                        help="print the resolved settings for the paths, each with where it came from "
                             "(command line, configuration file or default), and exit")
    common.add_argument("--show-files", action="store_true",
                        help="print the files the command would read, one per line, and exit")
    common.add_argument("--color", choices=("auto", "always", "never"), default="auto",
                        help="colour the text output: auto (default) only on a terminal and without NO_COLOR")

    findings = argparse.ArgumentParser(add_help=False)
    findings.add_argument("--select", metavar="CODES",
                          help="comma-separated code prefixes to report (replaces the configuration's select)")
    findings.add_argument("--extend-select", metavar="CODES",
                          help="comma-separated code prefixes to report besides the selection")
    findings.add_argument("--ignore", metavar="CODES",
                          help="comma-separated code prefixes not to report (replaces the configuration's ignore)")
    add_jobs(findings)
    add_no_cache(findings)
    findings.add_argument("--output-format", choices=output.FORMATS, default="text",
                          help="text (default: path:line:column: CODE message), json (an array of "
                               "objects), github (workflow annotations) or sarif (SARIF 2.1.0)")
    findings.add_argument("--statistics", action="store_true",
                          help="print the number of findings per code, with the code's name and summary, "
                               "instead of the findings")
    findings.add_argument("--exit-zero", action="store_true",
                          help="exit 0 even when there are findings (2 still means a problem)")

    facts = registry_facts()
    always = (f"{facts['always']} (internal fault, syntax error, undecodable file) are always reported, "
              "whatever --select and --ignore say.") if facts else ""
    cells = "In a notebook (.ipynb) the Python code cells are read as one module in cell order (IPython's " \
            "own lines set aside) and each finding is placed in its cell: path:cell N:line:column."
    check = commands.add_parser(
        "check", parents=[common, findings], formatter_class=Formatter,
        help="the tool's own rules (TW codes) on .py and .pyi files and notebooks",
        description="Check .py and .pyi files and notebooks against the tool's own rules (TW codes: lines and "
                    "module constants TW1, names TW2, docstrings TW3, annotations TW4, sizes TW5). " + always +
                    " " + cells,
        epilog=CONFIG_HELP + "\n" + EXIT_CODES)
    strict = f" {facts['strict']}" if facts else ""
    check.add_argument("--profile", choices=("default", "strict"), default=None,
                       help=f"strict adds the strict-only naming rules{strict}")
    for flag, what in (("--line-length", "longest line in characters (TW101)"),
                       ("--function-preferred-lines", "function length above which TW501 suggests a split"),
                       ("--function-max-lines", "function length above which TW502 reports"),
                       ("--main-max-lines", "length of the __main__ block above which TW503 reports")):
        default = f" (default {facts['limits'][flag[2:]]})" if facts else ""
        check.add_argument(flag, type=non_negative, default=None, metavar="N", help=what + default)
    check.set_defaults(run=command_check)

    lint = commands.add_parser(
        "lint", parents=[common, findings], formatter_class=Formatter,
        help="pyflakes/pycodestyle-compatible checks (F, E) and correctness checks (TC)",
        description="Lint .py and .pyi files and notebooks: pyflakes- and pycodestyle-compatible checks (F and "
                    "E codes, default selection E,F,TC) and correctness and binding checks (TC codes). A file "
                    "that does not compile is reported as TW001 with CPython's message. " + always + " " + cells,
        epilog=CONFIG_HELP + "\n" + EXIT_CODES)
    lint.add_argument("--fix", action="store_true",
                      help="make the safe fixes, each proven (the fixed file compiles and its syntax tree is "
                           "the input's with exactly the intended change), then report what remains")
    lint.add_argument("--unsafe-fixes", action="store_true",
                      help="with --fix, --fix-only or --diff: make the unsafe fixes too")
    lint.add_argument("--fix-only", action="store_true",
                      help="make the fixes as --fix does, and report no findings")
    lint.add_argument("--diff", action="store_true",
                      help="write nothing; print a unified diff of the fixes (exit 1 if any)")
    lint.add_argument("--show-fixes", action="store_true",
                      help="with --fix or --fix-only: list the fixes made per file on standard error")
    lint.set_defaults(run=command_lint)

    fmt = commands.add_parser(
        "format", parents=[common], formatter_class=Formatter,
        help="normalise spacing of .py/.pyi files and notebook code cells",
        description="Normalise the spacing of .py and .pyi files and of the Python code cells of notebooks "
                    "(.ipynb), and with a width wrap long lines at brackets. A result is written only when "
                    "it is proven to keep the program's meaning. With '-' the formatted text goes to "
                    "standard output.",
        epilog=CONFIG_HELP + "\n" + EXIT_CODES)
    fmt.add_argument("--check", action="store_true",
                     help="write nothing; list the files that would change (exit 1 if any)")
    fmt.add_argument("--diff", action="store_true",
                     help="write nothing; print a unified diff of the changes (exit 1 if any; "
                          "with --check, the diff is printed)")
    fmt.add_argument("--width", type=format_width, default=None, metavar="N",
                     help="wrap lines longer than N characters at brackets, N from 40 to 200 (default: the "
                          "configuration's format-width, else no wrapping)")
    add_jobs(fmt)
    add_no_cache(fmt)
    fmt.set_defaults(run=command_format)

    rule = commands.add_parser(
        "rule", formatter_class=Formatter,
        help="explain a rule code: what it reports, why, an example and its fix, how to silence it",
        description="Explain a rule code (such as F401 or TW101): what it reports, why it matters, an "
                    "example and its fixed form, and how to suppress it. With --all, list every code.",
        epilog=EXIT_CODES)
    which = rule.add_mutually_exclusive_group(required=True)
    which.add_argument("code", nargs="?", metavar="CODE", help="the code to explain")
    which.add_argument("--all", action="store_true", help="every code: a table as text, every page as JSON")
    rule.add_argument("--output-format", choices=("text", "json"), default="text",
                      help="text (default: the rule's page) or json")
    rule.set_defaults(run=command_rule)

    server = commands.add_parser(
        "server", formatter_class=Formatter,
        help="the language server for editors (the Language Server Protocol over standard input and output)",
        description="Serve editors over the Language Server Protocol on standard input and output: check and "
                    "lint findings as diagnostics of the unsaved text, formatting with the same proof as "
                    "'tidewright format', '# noqa' code actions, and notebook cells. Each document reads the "
                    "configuration 'tidewright check' and 'tidewright lint' would read for it. Needs the "
                    "server extra: pip install 'tidewright[server]'.",
        epilog=EXIT_CODES)
    server.set_defaults(run=command_server)
    return top


def add_jobs(command):
    command.add_argument("--jobs", type=non_negative, default=0, metavar="N",
                         help=f"worker threads (default 0: {workers.THREADS_VARIABLE} when set, else one per "
                              "processor)")


def add_no_cache(command):
    command.add_argument("--no-cache", action="store_true",
                         help="work every file out, neither reading nor writing the result cache (the "
                              "configuration's cache-dir, default .tidewright_cache)")


def command_server(args):
    """`tidewright server`: runs until the client ends it."""
    from tidewright.server import main as serve
    return serve()


def non_negative(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if value < 0:
        raise argparse.ArgumentTypeError(f"must not be negative: {value}")
    if value > configuration.MAX_SIZE:
        raise argparse.ArgumentTypeError(f"too large: {value} (at most {configuration.MAX_SIZE})")
    return value


FORMAT_WIDTHS = range(40, 201)  # the widths the formatter wraps to


def format_width(text):
    value = non_negative(text)
    if value not in FORMAT_WIDTHS:
        raise argparse.ArgumentTypeError(f"must be from {FORMAT_WIDTHS[0]} to {FORMAT_WIDTHS[-1]}: {value}")
    return value


def command_rule(args):
    """`tidewright rule`: the registry's page of a code, or every code."""
    try:
        if args.all:
            sys.stdout.write(rule_help.render_all(args.output_format))
            return 0
        found = registry.rule(args.code)
    except ImportError as error:
        print(f"tidewright rule: the native core tidewright_core cannot be imported ({error})", file=sys.stderr)
        return 2
    if found is None:
        print(f"tidewright rule: {rule_help.unknown(args.code)}", file=sys.stderr)
        return 2
    sys.stdout.write(rule_help.render([found], args.output_format))
    return 0


def command_inspect(args, run, cfg):
    """--show-files and --show-settings: what the command would use, without running it."""
    if args.show_files:
        sys.stdout.write(run_views.show_files(
            [display_name(args, path) for path in inputs(args, cfg, CHECKED_SUFFIXES, run)]))
    if args.show_settings:
        sys.stdout.write(run_views.show_settings(args.command, ", ".join(args.paths), cfg,
                                                  resolved_settings(args, cfg),
                                                  getattr(args, "output_format", "text")))
    return 2 if run.problems else 0


def resolved_settings(args, cfg):
    """(key, value, source) of every setting the command reads."""
    origin = run_views.origin
    exclude = code_list(args.exclude) if args.exclude is not None else cfg.get("exclude", [])
    entries = []
    if args.command in ("check", "lint"):
        if args.command == "check":
            settings = settings_for(args, cfg)
            select, ignore = settings.select, settings.ignore
        else:
            select, ignore = selection(args, cfg, LINT_SELECT, concerns_lint)
        concerns = concerns_check if args.command == "check" else concerns_lint
        configured = any(concerns(code) for code in cfg.get("select", []))
        source = (run_views.COMMAND_LINE if args.select is not None
                  else cfg.path if configured else run_views.DEFAULT)
        if args.extend_select is not None and args.select is None:
            source += " and command line (--extend-select)"
        entries.append(("select", select, source))
        entries.append(("ignore", ignore, origin(args.ignore, cfg, "ignore")))
        if args.command == "check":
            entries.append(("profile", settings.profile, origin(args.profile, cfg, "profile")))
            for key in configuration.SIZE_KEYS:
                attribute = key.replace("-", "_")
                entries.append((key, getattr(settings, attribute), origin(getattr(args, attribute), cfg, key)))
    else:
        entries.append(("format-width", pick(args.width, cfg, "format-width", None),
                        origin(args.width, cfg, "format-width")))
    entries.append(target_setting(args, cfg))
    entries.append(("max-file-size", cfg.get("max-file-size", safe_io.DEFAULT_MAX_FILE_SIZE),
                    run_views.origin(None, cfg, "max-file-size")))
    entries.append(("exclude", exclude, origin(args.exclude, cfg, "exclude")))
    entries.append(("per-file-ignores", cfg.get("per-file-ignores", {}), origin(None, cfg, "per-file-ignores")))
    return entries


def target_setting(args, cfg):
    """target-version as the run resolves it: the flag, the key, the configuration's
    requires-python, else the running interpreter's grammar."""
    source = run_views.origin(args.target_version, cfg, "target-version")
    grammar = grammar_for(args, cfg)
    if source == run_views.DEFAULT and grammar is not None:
        source = f"{cfg.path} (requires-python)"
    if grammar is None:
        grammar = core().PYTHON_GRAMMAR
    return ("target-version", "py" + grammar.replace(".", ""), source)


def interrupted_report(args, run):
    """What an interrupted format run did and did not write."""
    if args.command != "format" or args.check or args.diff:
        return ""
    return (f": {run.changed} file(s) reformatted, {run.files - run.visited} of {run.files} not looked at "
            "(every file is whole: as it was, or fully formatted)")


def main(argv=None):
    args = parser().parse_args(argv)
    if args.command == "rule":
        return command_rule(args)
    if args.command == "server":
        return command_server(args)
    if not args.paths:
        args.paths = ["-"] if args.stdin_filename else ["."]
    if args.paths.count("-") > 1:
        print("tidewright: '-' (standard input) may be given once", file=sys.stderr)
        return 2
    run = Run(args)
    start = time.monotonic()
    try:
        cfg = load_config(args)
        run.max_file_size = cfg.get("max-file-size", run.max_file_size)
        if args.show_settings or args.show_files:
            return command_inspect(args, run, cfg)
        args.run(args, run, cfg)
        run.finish()
    except (UsageError, Unavailable) as error:
        print(f"tidewright {args.command}: {error}" if isinstance(error, UsageError)
              else f"tidewright {error}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print(f"tidewright: interrupted{interrupted_report(args, run)}", file=sys.stderr)
        return 130
    except BrokenPipeError:
        # The reader went away (| head): stop quietly, as other command-line tools do.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return run.status()
    except OSError as error:  # standard output cannot be written (a full device)
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        print(f"tidewright {args.command}: the output cannot be written: {safe_io.reason(error)}", file=sys.stderr)
        return 2
    except Exception as error:  # never a traceback: one line and exit 2
        print(f"tidewright {args.command}: stopped: {fault(error)}", file=sys.stderr)
        return 2
    if not args.quiet:
        extra = []
        if args.command == "format":
            verb = "would be reformatted" if args.check or args.diff else "reformatted"
            extra.append(f"{run.changed} {verb}")
        elif args.command == "lint" and fixing.wanted(args):
            extra.append(f"{run.changed} {'would be fixed' if args.diff else 'fixed'}")
        if run.problems:
            extra.append(f"{run.problems} could not be processed")
        sys.stderr.write(output.summary(args.command, run.files, run.counts, time.monotonic() - start,
                                        ", ".join(extra)))
    return run.status()
