"""Code actions on findings that need only the document's text. Each provider takes
the text and the finding rows under the client's cursor and gives (title, kind, edits)
triples, edits as line_edits gives them. The noqa comment is the action every finding
has; the proven fixes, which need the document's configuration, come from the fix road
(protocol.fix_actions)."""

import io
import re
import tokenize

from tidewright.server import text as texts

NOQA = re.compile(r"#\s*noqa(?::\s*(?P<codes>[A-Za-z]+[0-9]+(?:\s*,\s*[A-Za-z]+[0-9]+)*))?", re.IGNORECASE)


def noqa_line(line, code):
    """The line (without its break) with `code` added to its noqa comment, or None
    when the line already suppresses it (or everything, with a bare # noqa)."""
    found = NOQA.search(line)
    if found is None:
        return f"{line.rstrip()}  # noqa: {code}"
    codes = found.group("codes")
    if codes is None:
        return None
    if code.upper() in (entry.strip().upper() for entry in codes.split(",")):
        return None
    return line[:found.end("codes")] + f", {code}" + line[found.end("codes"):]


def comment_can_end(source, line_number):
    """Whether a comment may be added at the end of line `line_number` (1-based): not
    after a backslash continuation and not inside a string that spans lines, where it
    would change the program."""
    lines = texts.lines(source)
    if line_number > len(lines) or texts.body(lines[line_number - 1]).endswith("\\"):
        return False
    try:
        for token in tokenize.generate_tokens(io.StringIO(source).readline):
            if token.start[0] > line_number:
                break
            if token.start[0] <= line_number < token.end[0]:  # a token going on past the line
                return False
    except (tokenize.TokenError, SyntaxError):
        return False
    return True


def noqa_actions(source, rows, encoding):
    """`# noqa: CODE` on the line of each finding."""
    lines = texts.lines(source)
    actions = []
    for row in rows:
        line_number, code = row[1], row[3]
        if not 1 <= line_number <= len(lines):
            continue
        line = texts.body(lines[line_number - 1])
        changed = noqa_line(line, code)
        if changed is None or not comment_can_end(source, line_number):
            continue
        start = texts.position(lines, line_number - 1, 0, encoding)
        end = texts.position(lines, line_number - 1, len(line), encoding)
        actions.append((f"Disable {code} for this line", "quickfix", [((start, end), changed)]))
    return actions


PROVIDERS = [noqa_actions]


def actions(source, rows, encoding):
    found = []
    for provider in PROVIDERS:
        found.extend(provider(source, rows, encoding))
    return found
