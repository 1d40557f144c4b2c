"""CPython's own verdict on a file the core declines."""

import sys
import warnings


def compile_error_tuple(text, path, grammar=None):
    """The compile error of `text` as CPython reports it, or None when it compiles.

    Returns (line, column, message): the SyntaxError's lineno and offset (1-based; an
    error that CPython gives without a position, such as a NUL character, is placed at
    1, 1) and its message. The core reports the tuple as a TW001 row.

    The grammar judged is `grammar` ("3.12", "3.13" or "3.14"), by default the core's
    (`tidewright_core.PYTHON_GRAMMAR`: 3.12 under Python 3.11 and 3.12, else the running
    version up to 3.14). When the running interpreter is of another version, its own
    compile() would judge another language and word errors its own way, so the core's
    front end, which reproduces CPython's messages for that grammar, gives the verdict.
    The running compile() serves only for text the front end declines (nested too
    deeply to analyse), and only when it is of the grammar judged: another version's
    verdict could refuse a file that grammar compiles, so such a file is declined
    (None) rather than given a wrong TW001.
    """
    verdict = _core_verdict(text, grammar)
    if verdict is not _UNDECIDED:
        return verdict
    if not judges_checked_grammar(grammar):
        return None
    try:
        with warnings.catch_warnings():
            # SyntaxWarnings are not refusals, also when warnings are errors (-W error).
            warnings.simplefilter("ignore")
            # No file name: for a file that exists under the name given, CPython takes
            # the line of the error from the disk and counts the column there (a
            # notebook's JSON, a file with a BOM or another encoding would misplace it).
            compile(text, "", "exec", dont_inherit=True)
    except SyntaxError as error:  # includes IndentationError and TabError
        return (_position(error.lineno), _position(error.offset), error.msg)
    except (ValueError, RecursionError, MemoryError) as error:
        # Older interpreters refuse NUL characters with ValueError; very deep nesting
        # can exhaust the compiler's recursion limit or memory.
        return (1, 1, str(error) or type(error).__name__)
    return None


_UNDECIDED = object()


def checked_grammar(grammar=None):
    """The grammar judged: `grammar`, else the core's ("3.12"); None without a core."""
    if grammar:
        return grammar
    try:
        import tidewright_core
    except ImportError:
        return None
    return getattr(tidewright_core, "PYTHON_GRAMMAR", None)


def judges_checked_grammar(grammar=None):
    """Whether this interpreter's own compile() is of the grammar judged."""
    judged = checked_grammar(grammar)
    return judged is None or judged == "3.%d" % sys.version_info.minor


def _core_verdict(text, grammar):
    try:
        import tidewright_core
    except ImportError:
        return _UNDECIDED
    judged = grammar or getattr(tidewright_core, "PYTHON_GRAMMAR", "")
    syntax_error = getattr(tidewright_core, "_syntax_error", None)
    if syntax_error is None or judged == "3.%d" % sys.version_info.minor:
        return _UNDECIDED
    try:
        answer = syntax_error(text, grammar=grammar) if grammar else syntax_error(text)
    except (RecursionError, UnicodeError):  # nested too deeply for the front end, or lone surrogates
        return _UNDECIDED
    if answer is None:
        return None
    line, offset, message = answer
    # Line 0: CPython gives the error no position (a NUL character).
    return (1, 1, message) if line == 0 else (line, offset, message)


def _position(value):
    return value if isinstance(value, int) and value >= 0 else 1
