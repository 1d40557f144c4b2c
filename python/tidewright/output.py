"""Rendering of finding rows: text, JSON, GitHub workflow commands and SARIF 2.1.0 on
standard output; the closing summary and the progress line on standard error."""

import json
import os
import sys
import time

import tidewright
from tidewright import registry

FORMATS = ("text", "json", "github", "sarif")

RED, YELLOW, BOLD, DIM, RESET = "\033[31m", "\033[33m", "\033[1m", "\033[2m", "\033[0m"


def use_colour(choice, stream):
    """Colour only on a terminal, never when NO_COLOR is set (to anything but the empty
    string) or TERM is "dumb", unless asked for with --color always."""
    if choice == "always":
        return True
    if choice == "never" or os.environ.get("NO_COLOR") or os.environ.get("TERM") == "dumb":
        return False
    return stream.isatty()


def render(rows, output_format, colour=False):
    """The text written to standard output for `rows`: 6-tuples (path, line, column,
    code, severity, message), or 7-tuples whose last field is the notebook cell (1-based)
    the line and column lie in."""
    if output_format == "json":
        return json.dumps([as_object(row) for row in rows], indent=2, ensure_ascii=False) + "\n"
    if output_format == "sarif":
        return json.dumps(sarif(rows), indent=2, ensure_ascii=False) + "\n"
    if output_format == "github":
        return "".join(github(row) + "\n" for row in rows)
    return "".join(text(row, colour) + "\n" for row in rows)


def cell(row):
    """The notebook cell of a row, or None for a row of a source file."""
    return row[6] if len(row) > 6 else None


def as_object(row):
    path, line, column, code, severity, message = row[:6]
    found = {"path": path, "line": line, "column": column, "code": code, "severity": severity,
             "message": message}
    if cell(row) is not None:
        found["cell"] = cell(row)
    return found


def where(row):
    """path, path:cell N for a notebook's row."""
    return row[0] if cell(row) is None else f"{row[0]}:cell {cell(row)}"


def text(row, colour):
    _, line, column, code, severity, message = row[:6]
    if not colour:
        return f"{where(row)}:{line}:{column}: {code} {message}"
    tint = RED if severity == "error" else YELLOW
    return f"{BOLD}{where(row)}{RESET}{DIM}:{line}:{column}:{RESET} {tint}{BOLD}{code}{RESET} {message}"


def _escape_data(value):
    return value.replace("%", "%25").replace("\r", "%0D").replace("\n", "%0A")


def _escape_property(value):
    return _escape_data(value).replace(":", "%3A").replace(",", "%2C")


def github(row):
    """A GitHub Actions workflow command: the finding shows as an annotation (a
    notebook's cell is named in the title and message: annotations know no cells)."""
    path, line, column, code, severity, message = row[:6]
    level = "error" if severity == "error" else "warning"
    title = code if cell(row) is None else f"{code} (cell {cell(row)})"
    body = f"{code} {message}" if cell(row) is None else f"{code} cell {cell(row)}: {message}"
    return (f"::{level} file={_escape_property(path)},line={line},col={column},"
            f"title={_escape_property(title)}::{_escape_data(body)}")


def _uri(path):
    """A relative path as a URI reference (forward slashes, reserved characters escaped)."""
    from urllib.parse import quote
    path = path.replace(os.sep, "/")
    return quote(path, safe="/")


def sarif(rows):
    """One SARIF 2.1.0 log with one run of tidewright."""
    codes = sorted({row[3] for row in rows})
    index = {code: i for i, code in enumerate(codes)}
    results = []
    for row in rows:
        path, line, column, code, severity, message = row[:6]
        region = {"startLine": max(line, 1)}
        if column >= 1:
            region["startColumn"] = column
        result = {
            "ruleId": code,
            "ruleIndex": index[code],
            "level": "error" if severity == "error" else "warning",
            "message": {"text": message},
            "locations": [{"physicalLocation": {
                "artifactLocation": {"uri": _uri(path)},
                "region": region,
            }}],
        }
        if cell(row) is not None:
            # the line and column count inside the notebook cell, not the notebook's JSON
            result["properties"] = {"cell": cell(row)}
        results.append(result)
    return {
        "$schema": "https://json.schemastore.org/sarif-2.1.0.json",
        "version": "2.1.0",
        "runs": [{
            "tool": {"driver": {
                "name": "tidewright",
                "version": tidewright.__version__,
                "rules": [registry.sarif_descriptor(code) for code in codes],
            }},
            "results": results,
        }],
    }


class Progress:
    """A one-line progress count on standard error, shown only on a terminal and only
    once a run has lasted long enough to need it."""

    DELAY = 1.0  # seconds before the line first appears

    def __init__(self, total, verb, enabled=None, stream=None):
        self.stream = stream or sys.stderr
        self.total = total
        self.verb = verb
        self.start = time.monotonic()
        self.enabled = self.stream.isatty() if enabled is None else enabled
        self.shown = False

    def update(self, done):
        if not self.enabled or time.monotonic() - self.start < self.DELAY:
            return
        self.stream.write(f"\r{self.verb} {done}/{self.total} files")
        self.stream.flush()
        self.shown = True

    def clear(self):
        """Takes the line away, so that a message can be written on a line of its own
        (the next update draws it again)."""
        if self.shown:
            self.stream.write("\r\033[K")
            self.stream.flush()
            self.shown = False

    close = clear


def summary(command, files, counts, seconds, extra=""):
    """The closing line(s): how many files, findings by code (a Counter), how long."""
    noun = "file" if files == 1 else "files"
    head = f"tidewright {command}: {files} {noun} in {seconds:.2f} s"
    if extra:
        head += f", {extra}"
    if not counts:
        # format's findings are only the files that do not compile: no need to say none
        return head + ("\n" if command == "format" else ", no findings\n")
    total = sum(counts.values())
    head += f", {total} finding{'s' if total != 1 else ''}:"
    by_code = "".join(f"  {code:<6} {count}\n" for code, count in sorted(counts.items()))
    return head + "\n" + by_code
