"""What the server reports and formats for one document. It takes the command line's
own roads: the configuration `tidewright check|lint|format --stdin-filename PATH -`
would read for the document, the same selection, target version, per-file-ignores and
calls into the core. Only the output differs: rows and messages are kept (standard
output carries the protocol), never written."""

import functools
import os

from tidewright import cli, fixing, notebooks, output, safe_io


class Collector:
    """Stands where the command line's Run stands: keeps the rows and the messages of
    one document."""

    def __init__(self):
        self.rows = []
        self.messages = []
        self.grammar = None
        self.max_file_size = safe_io.DEFAULT_MAX_FILE_SIZE

    def report(self, rows):
        self.rows.extend(rows)

    def problem(self, text):
        self.messages.append(text)

    note = warn = say = problem

    def problem_row(self, row):
        self.messages.append(output.text(row, False))


@functools.cache
def _parser():
    return cli.parser()


def arguments(command, path):
    """The command line's arguments for the document at `path`, read from standard
    input: every flag at its default, so the configuration decides."""
    return _parser().parse_args([command, "--stdin-filename", path, "-"])


def document_path(uri_path):
    """The path a document is configured and reported under (an unsaved document:
    a name in the current folder)."""
    return uri_path if uri_path else os.path.join(os.getcwd(), "untitled.py")


class Configurations:
    """The configuration of each folder, read again only when a pyproject.toml at or
    above it appears, changes or goes (so an edit costs a few stat calls, and a saved
    configuration applies to the next analysis)."""

    def __init__(self):
        self.known = {}  # folder -> (stamp, Config)

    @staticmethod
    def stamp(folder):
        found = []
        while True:
            try:
                status = os.stat(os.path.join(folder, "pyproject.toml"))
                found.append((folder, status.st_mtime_ns, status.st_size, status.st_ino))
            except OSError:
                pass
            parent = os.path.dirname(folder)
            if parent == folder:
                return tuple(found), os.getcwd()
            folder = parent

    def get(self, args):
        folder = os.path.dirname(os.path.abspath(args.stdin_filename))
        stamp = self.stamp(folder)
        known = self.known.get(folder)
        if known is not None and known[0] == stamp:
            return known[1]
        cfg = cli.load_config(args)
        self.known[folder] = (stamp, cfg)
        return cfg


CONFIGURATIONS = Configurations()


def encoded(text):
    # A lone surrogate cannot be UTF-8: kept as its bytes, the core reports the file
    # as undecodable instead of the server failing.
    return text.encode("utf-8", "surrogatepass")


def findings(path, text):
    """(rows, messages) of a source document: the rows of check and lint as the
    configuration selects them, each (path, line, column, code, severity, message)."""
    return _findings(path, encoded(text), None)


def notebook_findings(path, cells):
    """(rows, messages) of a notebook's code cells [(cell number, source)]: rows carry
    the cell as their seventh field and their line inside it."""
    module = notebooks.Module(cells, cli.core()._cell_python)
    return _findings(path, module.text.encode("utf-8", "surrogatepass"), module)


def _findings(path, raw, module):
    tw = cli.core()
    collector = Collector()
    check_args = arguments("check", path)
    try:
        cfg = CONFIGURATIONS.get(check_args)
        settings = cli.settings_for(check_args, cfg)
    except cli.UsageError as error:
        return [], [f"configuration: {error}"]
    grammar = collector.grammar = cli.grammar_for(check_args, cfg)
    if module is None:
        cli.check_snapshot(tw, collector, cfg, path, raw, settings, grammar)
    else:
        cli.check_module(tw, collector, cfg, path, module, settings, grammar)
    lint_args = arguments("lint", path)
    select, ignore = cli.selection(lint_args, cfg, cli.LINT_SELECT, cli.concerns_lint)
    results = cli.lint_chunk(tw, collector, [(path, raw)], select, ignore, lint_args, grammar)
    cli.lint_outcome(tw, collector, cfg, path, raw, module, results[0], grammar)
    return unique(collector.rows), collector.messages


def unique(rows):
    """Rows in order without repeats (a file that does not compile is TW001 for both
    check and lint)."""
    seen = set()
    kept = []
    for row in rows:
        key = tuple(row)
        if key not in seen:
            seen.add(key)
            kept.append(row)
    return kept


def formatting(path, text):
    """(formatted text, messages): the formatted text is None when the document stays
    as it is, whether already formatted or refused (then the messages say why)."""
    tw = cli.core()
    collector = Collector()
    args = arguments("format", path)
    try:
        cfg = CONFIGURATIONS.get(args)
    except cli.UsageError as error:
        return None, [f"configuration: {error}"]
    width = cli.pick(args.width, cfg, "format-width", None)
    grammar = collector.grammar = cli.grammar_for(args, cfg)
    outcome = cli.formatted(tw, collector, path, encoded(text), width, grammar)
    if outcome is None or outcome[1] is None or outcome[1] == text:
        return None, collector.messages
    return outcome[1], collector.messages


def fixes(path, text, codes=None):
    """(fixed text, [(code, line, column, message)] fixed) of the proven fixes of
    `codes` (None: every code the configuration selects for lint), as `tidewright lint
    --fix` would make them; None when nothing is fixed or the text does not compile."""
    args = arguments("lint", path)
    try:
        cfg = CONFIGURATIONS.get(args)
    except cli.UsageError:
        return None
    select, ignore = cli.selection(args, cfg, cli.LINT_SELECT, cli.concerns_lint)
    if codes is not None:
        select = [code for code in codes if any(code.startswith(prefix) for prefix in select)]
        if not select:
            return None
    result = cli.core().fix_text(text, path, select, [*ignore, *cfg.per_file_ignores(path)],
                                 grammar=cli.grammar_for(args, cfg), **fixing.fix_options(args, cfg))
    if result is None or result[0] == text or not result[1]:
        return None
    return result[0], result[1]
