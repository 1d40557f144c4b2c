"""Documents as an editor sees them: lines broken where the Language Server Protocol
breaks them (\\n, \\r\\n, \\r, and nowhere else: a form feed or U+2028 stays inside its
line, as Python reads it too), columns counted in the code units the client and
server agreed on, changes applied, and the edits that turn one text into another."""

import difflib
import re

LINE_BREAK = re.compile(r"\r\n|\r|\n")
UTF8, UTF16, UTF32 = "utf-8", "utf-16", "utf-32"


def lines(text):
    """The lines of `text`, each with its line break; a text ending in a line break has
    no empty last entry (the position after it is still valid: line len(lines), 0)."""
    found = []
    start = 0
    for match in LINE_BREAK.finditer(text):
        found.append(text[start:match.end()])
        start = match.end()
    if start < len(text):
        found.append(text[start:])
    return found


def body(line):
    """A line without its line break."""
    return line.rstrip("\r\n")


def units(text, encoding):
    """The length of `text` in the agreed code units."""
    if encoding == UTF32:
        return len(text)
    if encoding == UTF8:
        return len(text.encode("utf-8", "surrogatepass"))
    return len(text) + sum(1 for char in text if ord(char) > 0xFFFF)


def column_from_units(line, count, encoding):
    """The code-point column of a position `count` units into `line` (clamped to the
    line's end, as the protocol asks)."""
    line = body(line)
    if encoding == UTF32:
        return min(count, len(line))
    used = 0
    for index, char in enumerate(line):
        if used >= count:
            return index
        used += units(char, encoding)
    return len(line)


def offset(text_lines, line, character, encoding):
    """The code-point offset into the text of a client position (line, character)."""
    if line >= len(text_lines):
        return sum(len(entry) for entry in text_lines)
    before = sum(len(entry) for entry in text_lines[:line])
    return before + column_from_units(text_lines[line], character, encoding)


def apply_change(text, change_range, new_text, encoding):
    """`text` with one content change applied: the range (start and end as (line,
    character) in client units) replaced, or the whole text when there is no range."""
    if change_range is None:
        return new_text
    text_lines = lines(text)
    start = offset(text_lines, *change_range[0], encoding)
    end = offset(text_lines, *change_range[1], encoding)
    if end < start:
        start, end = end, start
    return text[:start] + new_text + text[end:]


def position(text_lines, line, column, encoding):
    """The client position (line, character) of a 0-based line and code-point column."""
    if line >= len(text_lines):
        if text_lines and not LINE_BREAK.search(text_lines[-1][-1:]):
            last = len(text_lines) - 1
            return last, units(body(text_lines[last]), encoding)
        return len(text_lines), 0
    return line, units(body(text_lines[line])[:column], encoding)


def line_edits(old, new, encoding):
    """The edits that turn `old` into `new`, by whole lines: [((start, end), text)]
    with positions in client units over `old`, in order and not overlapping. Only the
    lines that differ are replaced, so the client's cursors and marks elsewhere stay
    where they were."""
    if old == new:
        return []
    old_lines, new_lines = lines(old), lines(new)
    matcher = difflib.SequenceMatcher(None, old_lines, new_lines, autojunk=False)
    edits = []
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal":
            continue
        start = position(old_lines, i1, 0, encoding)
        end = position(old_lines, i2, 0, encoding)
        edits.append(((start, end), "".join(new_lines[j1:j2])))
    return edits


def apply_edits(text, edits, encoding):
    """`text` with non-overlapping edits (as line_edits gives them) applied."""
    text_lines = lines(text)
    result = text
    for (start, end), replacement in sorted(edits, key=lambda edit: edit[0], reverse=True):
        begin = offset(text_lines, *start, encoding)
        finish = offset(text_lines, *end, encoding)
        result = result[:begin] + replacement + result[finish:]
    return result
