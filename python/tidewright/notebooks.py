"""Notebooks (.ipynb) for check and lint: the Python code cells, in cell order, read as
one module (an import in cell 1 used in cell 5 is used), with IPython's own lines set
aside as the formatter sets them aside; each finding is then placed in its cell.

Cells are numbered from 1 over all cells of the notebook, markdown included, as the
formatter numbers them. Findings that cannot apply to a notebook are not reported:

- E402 (import not at top of file) when the import is at the top of its own cell,
- E703 (statement ends with a semicolon) on a cell's last statement, where the
  semicolon hides the cell's output,
- TW301 for the module (a notebook has no module docstring), TW103 (constants after
  the imports) and TW504 (code run at import time: running code is what cells do),
- any finding on an IPython line (it is no Python),
- F821 and TC201 for the names IPython defines in every notebook (`display`,
  `get_ipython`, `__IPYTHON__`).
"""

import json
import re

from tidewright import registry

SUFFIX = ".ipynb"
_LINE_BREAK = re.compile(r"\r\n|\r|\n")

# code -> message prefix of the findings a notebook never gets (None: every message)
NOT_FOR_NOTEBOOKS = {"TW103": None, "TW301": "Missing docstring in module", "TW504": None}

# The names a notebook's kernel defines before any cell runs, and the findings that
# would call them undefined (the name is quoted in the message).
IPYTHON_NAMES = frozenset({"display", "get_ipython", "__IPYTHON__"})
UNDEFINED = {"F821": re.compile(r"`([^`]*)`"), "TC201": re.compile(r"'([^']*)'")}


class NotNotebook(Exception):
    """A notebook that cannot be read as one: not JSON, or no list of cells."""


class OtherLanguage(Exception):
    """A notebook of another language than Python: skipped, with a note."""


def is_notebook(name):
    return name.endswith(SUFFIX)


def python_cells(text):
    """[(cell number, source)] of the code cells of the notebook JSON `text`."""
    try:
        document = json.loads(text)
    except ValueError as error:
        raise NotNotebook(f"not valid notebook JSON ({error})") from None
    if not isinstance(document, dict) or not isinstance(document.get("cells"), list):
        raise NotNotebook("not a notebook: no list of cells")
    for language in _languages(document.get("metadata")):
        if language.lower() not in ("python", "python3"):
            raise OtherLanguage(f"not a Python notebook (its language is {language})")
    cells = []
    for number, cell in enumerate(document["cells"], 1):
        if not isinstance(cell, dict) or cell.get("cell_type") != "code":
            continue
        source = cell.get("source", "")
        if isinstance(source, list):
            source = "".join(part for part in source if isinstance(part, str))
        if not isinstance(source, str):
            continue
        try:
            source.encode("utf-8")
        except UnicodeEncodeError:
            raise NotNotebook(f"cell {number} holds an unpaired surrogate escape, which no Python source "
                              "can hold") from None
        cells.append((number, source))
    return cells


def _languages(metadata):
    """The languages the notebook's metadata names (as the formatter reads them)."""
    if not isinstance(metadata, dict):
        return []
    named = []
    for outer, inner in (("language_info", "name"), ("kernelspec", "language")):
        section = metadata.get(outer)
        if isinstance(section, dict) and isinstance(section.get(inner), str):
            named.append(section[inner])
    return named


class Module:
    """The Python of a notebook's code cells as one module, and where its lines lie."""

    def __init__(self, cells, cell_python):
        parts = []
        self.starts = []  # (first module line, cell number, line count), in order
        self.python = {}  # first module line of a cell -> the cell's Python text
        self.ipython = set()  # module lines that were IPython lines
        self.last_lines = set()  # the module line of each cell's last non-blank line
        line = 1
        for number, source in cells:
            converted = cell_python(source)
            if converted is None:  # a cell magic runs the cell: no Python
                continue
            python, replaced = converted
            lines = _LINE_BREAK.split(python)
            if lines and lines[-1] == "":
                lines.pop()
            if not lines:
                continue
            self.starts.append((line, number, len(lines)))
            self.python[line] = python
            self.ipython.update(line + n - 1 for n in replaced)
            last = max((i for i, text in enumerate(lines) if text.strip()), default=None)
            if last is not None:
                self.last_lines.add(line + last)
            parts.append(python if python.endswith(("\n", "\r")) else python + "\n")
            line += len(lines)
        self.text = "".join(parts)

    def place(self, line):
        """(cell number, line in the cell) of a module line."""
        cell_number, offset = None, line
        for first, number, count in self.starts:
            if first > line:
                break
            cell_number, offset = number, line - first + 1
            if line < first + count:
                break
        if cell_number is None:  # before the first cell: a position the module gives
            return (self.starts[0][1] if self.starts else 1), max(line, 1)
        return cell_number, offset

    def cell_text(self, line):
        """The Python text of the cell that holds a module line, and its first line."""
        for first, _, count in self.starts:
            if first <= line < first + count:
                return self.python[first], first
        return None, None


def applies(module, row):
    """Whether a finding row over `module` applies to the notebook."""
    code, message, line = row[3], row[5], row[1]
    if code in registry.always_reported():  # about the whole file
        return True
    if line in module.ipython:
        return False
    if code in NOT_FOR_NOTEBOOKS:
        prefix = NOT_FOR_NOTEBOOKS[code]
        if prefix is None or message.startswith(prefix):
            return False
    if code == "E703" and line in module.last_lines:
        return False
    if code in UNDEFINED:
        name = UNDEFINED[code].search(message)
        return not (name and name.group(1) in IPYTHON_NAMES)
    return True


def placed(module, path, row):
    """The row with its line inside its cell and the cell number as a seventh field."""
    cell, line = module.place(row[1])
    return (path, line, row[2], row[3], row[4], row[5], cell)
