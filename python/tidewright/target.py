"""The Python version a run reads its files as: `--target-version`, else the
configuration's `target-version`, else the lowest version the project's
`requires-python` allows, else the version of the interpreter that runs tidewright.
The core knows the grammars of Python 3.12, 3.13 and 3.14; a version outside them is
read with the nearest."""

import re

TARGETS = {"py312": "3.12", "py313": "3.13", "py314": "3.14"}
LOWEST, HIGHEST = 12, 14  # the minor versions of the grammars the core knows

# One clause of a version specifier: an operator and a version such as 3.11 or 3.12.*
_CLAUSE = re.compile(r"^\s*(~=|===|==|!=|<=|>=|<|>)\s*(\d+)(?:\.(\d+|\*))?[\w.*+!-]*\s*$")


def grammar_of_minor(minor):
    """The grammar ("3.12", "3.13", "3.14") nearest to Python 3.minor."""
    return f"3.{min(max(minor, LOWEST), HIGHEST)}"


def lowest_allowed(requires_python):
    """The grammar for the lowest Python 3 version that `requires_python` (a PEP 440
    specifier such as ">=3.10,<4") allows, or None when it cannot be read. A specifier
    without a lower bound allows every old version: the oldest grammar."""
    lowest = 0
    for clause in requires_python.split(","):
        if not clause.strip():
            continue
        match = _CLAUSE.match(clause)
        if not match:
            return None
        operator, major, minor = match.group(1), int(match.group(2)), match.group(3)
        minor = 0 if minor in (None, "*") else int(minor)
        if operator in ("<", "<=", "!="):
            continue
        if major != 3:
            # >=2.7 allows every Python 3; >=4 allows no version we read
            if major < 3:
                continue
            return None
        # > 3.12 still allows 3.12.1, so the minor version is the lowest either way
        lowest = max(lowest, minor)
    return grammar_of_minor(lowest)
