"""CPython's own verdict on a file the core declines."""

import warnings


def compile_error_tuple(text, path):
    """Compile `text` with the running interpreter.

    Returns None when it compiles, else (line, column, message) as CPython reports
    the error: the SyntaxError's lineno and offset (1-based; an error that CPython
    gives without a position, such as a NUL character, is placed at 1, 1) and its
    message. The core reports the tuple as a TW001 row.
    """
    try:
        with warnings.catch_warnings():
            # SyntaxWarnings are not refusals, also when warnings are errors (-W error).
            warnings.simplefilter("ignore")
            compile(text, path, "exec", dont_inherit=True)
    except SyntaxError as error:  # includes IndentationError and TabError
        return (_position(error.lineno), _position(error.offset), error.msg)
    except (ValueError, RecursionError) as error:
        # Older interpreters refuse NUL characters with ValueError; very deep nesting
        # can exhaust the compiler's recursion limit.
        return (1, 1, str(error))
    return None


def _position(value):
    return value if isinstance(value, int) and value >= 0 else 1
