"""Documents as an editor sees them: lines broken where the Language Server Protocol
breaks them (\\n, \\r\\n, \\r, and nowhere else: a form feed or U+2028 stays inside its
line, as Python reads it too), columns counted in the code units the client and
server agreed on, changes applied, and the edits that turn one text into another."""

import bisect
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
    edits = []
    for i1, i2, j1, j2 in changed_regions(old_lines, new_lines):
        start = position(old_lines, i1, 0, encoding)
        end = position(old_lines, i2, 0, encoding)
        edits.append(((start, end), "".join(new_lines[j1:j2])))
    return edits


def changed_regions(a, b):
    """[(i1, i2, j1, j2)]: a[i1:i2] becomes b[j1:j2], in order, everything between
    equal. Lines found once in both sides anchor the match (the longest run of them in
    the same order, found by patience sorting); the gaps between anchors are matched
    the same way after their common first and last lines are set aside, and a gap
    without anchors is replaced whole. Near-linear on a formatter's scattered changes,
    where a general longest-common-subsequence search is quadratic in the lines."""
    regions = []
    tasks = [(0, len(a), 0, len(b))]
    while tasks:
        lo_a, hi_a, lo_b, hi_b = tasks.pop()
        while lo_a < hi_a and lo_b < hi_b and a[lo_a] == b[lo_b]:
            lo_a, lo_b = lo_a + 1, lo_b + 1
        while lo_a < hi_a and lo_b < hi_b and a[hi_a - 1] == b[hi_b - 1]:
            hi_a, hi_b = hi_a - 1, hi_b - 1
        if lo_a == hi_a and lo_b == hi_b:
            continue
        anchors = [] if lo_a == hi_a or lo_b == hi_b else _anchors(a, lo_a, hi_a, b, lo_b, hi_b)
        if not anchors:
            regions.append((lo_a, hi_a, lo_b, hi_b))
            continue
        gaps = []
        previous_a, previous_b = lo_a, lo_b
        for i, j in anchors:
            gaps.append((previous_a, i, previous_b, j))
            previous_a, previous_b = i + 1, j + 1
        gaps.append((previous_a, hi_a, previous_b, hi_b))
        tasks.extend(reversed(gaps))  # popped in order
    return regions


def _anchors(a, lo_a, hi_a, b, lo_b, hi_b):
    """[(i, j)] of lines that occur once in a[lo_a:hi_a] and once in b[lo_b:hi_b],
    the longest chain of them increasing on both sides."""
    counts = {}
    for i in range(lo_a, hi_a):
        entry = counts.get(a[i])
        counts[a[i]] = [i, None, 1] if entry is None else [entry[0], None, entry[2] + 1]
    for j in range(lo_b, hi_b):
        entry = counts.get(b[j])
        if entry is not None and entry[2] == 1:
            entry[1] = j if entry[1] is None else -1
    pairs = sorted((i, j) for i, j, count in counts.values() if count == 1 and j is not None and j >= 0)
    # longest increasing run of j over pairs ordered by i
    tails, tail_index, back = [], [], [None] * len(pairs)
    for index, (_, j) in enumerate(pairs):
        place = bisect.bisect_left(tails, j)
        if place == len(tails):
            tails.append(j)
            tail_index.append(index)
        else:
            tails[place] = j
            tail_index[place] = index
        back[index] = tail_index[place - 1] if place else None
    chain = []
    index = tail_index[-1] if tail_index else None
    while index is not None:
        chain.append(pairs[index])
        index = back[index]
    return chain[::-1]


def apply_edits(text, edits, encoding):
    """`text` with non-overlapping edits (as line_edits gives them) applied."""
    text_lines = lines(text)
    result = text
    for (start, end), replacement in sorted(edits, key=lambda edit: edit[0], reverse=True):
        begin = offset(text_lines, *start, encoding)
        finish = offset(text_lines, *end, encoding)
        result = result[:begin] + replacement + result[finish:]
    return result
