"""Formatting of a range: the document is formatted whole (with the formatter's proof),
and of the changed lines only those of the statements the range touches are taken.
Taking part of a proven result is proven again: the partial text must parse to the
same syntax tree as the document and keep its comments, or nothing is changed."""

import ast
import io
import tokenize

from tidewright.server import text as texts


def statement_lines(tree, first, last):
    """The lines (1-based, inclusive) that the statements touching lines first..last
    cover: a simple statement whole, a compound one by its header (up to its body)."""
    low, high = first, last
    for node in ast.walk(tree):
        if not isinstance(node, ast.stmt):
            continue
        body = getattr(node, "body", None)
        if isinstance(body, list) and body and isinstance(body[0], ast.stmt):
            start = min([node.lineno, *(d.lineno for d in getattr(node, "decorator_list", ()))])
            end = max(body[0].lineno - 1, node.lineno)
        else:
            start, end = node.lineno, node.end_lineno or node.lineno
        if start <= last and end >= first:
            low, high = min(low, start), max(high, end)
    return low, high


def comments(source):
    return [token.string for token in tokenize.generate_tokens(io.StringIO(source).readline)
            if token.type == tokenize.COMMENT]


def line_by_line(regions):
    """Regions that replace as many lines as they bring, split into one per line (so
    that a range takes only its own lines of a run of changed lines)."""
    for i1, i2, j1, j2 in regions:
        if i2 - i1 == j2 - j1 > 1:
            yield from ((i1 + k, i1 + k + 1, j1 + k, j1 + k + 1) for k in range(i2 - i1))
        else:
            yield i1, i2, j1, j2


def range_edits(old, new, first, last, encoding):
    """The line edits of old -> new that fall on the statements touching the 0-based
    lines first..last, or None when that part cannot be shown to keep the program (the
    running Python cannot read the document, or the part changes its tree)."""
    try:
        tree = ast.parse(old)
    except (SyntaxError, ValueError, RecursionError, MemoryError):
        return None
    low, high = statement_lines(tree, first + 1, last + 1)
    old_lines, new_lines = texts.lines(old), texts.lines(new)
    chosen = [(i1, i2, j1, j2) for i1, i2, j1, j2 in line_by_line(texts.changed_regions(old_lines, new_lines))
              if i1 < high and max(i2, i1 + 1) > low - 1]
    partial = []
    previous = 0
    for i1, i2, j1, j2 in chosen:
        partial += old_lines[previous:i1] + new_lines[j1:j2]
        previous = i2
    partial = "".join(partial + old_lines[previous:])
    try:
        same = ast.dump(ast.parse(partial)) == ast.dump(tree) and comments(partial) == comments(old)
    except (SyntaxError, ValueError, RecursionError, MemoryError, tokenize.TokenError):
        same = False
    if not same:
        return None
    return [((texts.position(old_lines, i1, 0, encoding), texts.position(old_lines, i2, 0, encoding)),
             "".join(new_lines[j1:j2])) for i1, i2, j1, j2 in chosen]
