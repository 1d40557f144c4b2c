"""The language server driven end to end by a real client (pytest-lsp): the findings
and formatting it gives must be the command line's for the same text, on the unsaved
text, placed in the client's code units."""

import asyncio
import json
import subprocess
import sys
import textwrap

import pytest

pytest_lsp = pytest.importorskip("pytest_lsp")
from lsprotocol import types  # noqa: E402
from pytest_lsp import ClientServerConfig, LanguageClient  # noqa: E402

from tidewright.server import text as texts  # noqa: E402

PYPROJECT = """\
[tool.tidewright]
select = ["F401", "E702", "TW101", "TW001"]
line-length = 30
"""

CAPABILITIES = types.ClientCapabilities(
    notebook_document=types.NotebookDocumentClientCapabilities(
        synchronization=types.NotebookDocumentSyncClientCapabilities()),
    window=types.WindowClientCapabilities(show_message=types.ShowMessageRequestClientCapabilities()),
)


@pytest_lsp.fixture(config=ClientServerConfig(server_command=[sys.executable, "-m", "tidewright", "server"]))
async def client(lsp_client: LanguageClient, tmp_path_factory):
    project = tmp_path_factory.mktemp("project")
    (project / "pyproject.toml").write_text(PYPROJECT)
    lsp_client.project = project
    await lsp_client.initialize_session(types.InitializeParams(
        capabilities=CAPABILITIES, root_uri=project.as_uri(),
        workspace_folders=[types.WorkspaceFolder(uri=project.as_uri(), name="project")]))
    yield
    await lsp_client.shutdown_session()


def cli_rows(path, text, command):
    """The command line's rows for `text` read as `path` (standard input)."""
    found = subprocess.run([sys.executable, "-m", "tidewright", command, "--output-format", "json",
                            "--stdin-filename", str(path), "-"], input=text.encode(),
                           capture_output=True, check=False)
    return [(row["line"], row["column"], row["code"], row["message"]) for row in json.loads(found.stdout)]


async def settled(client, uri, wanted, timeout=20):
    """The diagnostics of `uri` once `wanted` accepts them (liveness bound only)."""
    for _ in range(int(timeout / 0.02)):
        found = client.diagnostics.get(uri)
        if found is not None and wanted(found):
            return found
        await asyncio.sleep(0.02)
    raise AssertionError(f"diagnostics never settled: {client.diagnostics.get(uri)}")


def open_document(client, path, text, version=1):
    uri = path.as_uri()
    client.text_document_did_open(types.DidOpenTextDocumentParams(
        text_document=types.TextDocumentItem(uri=uri, language_id="python", version=version, text=text)))
    return uri


def change(client, uri, version, start, end, text):
    client.text_document_did_change(types.DidChangeTextDocumentParams(
        text_document=types.VersionedTextDocumentIdentifier(uri=uri, version=version),
        content_changes=[types.TextDocumentContentChangePartial(
            range=types.Range(start=types.Position(*start), end=types.Position(*end)), text=text)]))


def as_rows(diagnostics):
    """(line, column, code) as the command line counts: 1-based, in characters of
    these ASCII texts."""
    return sorted((d.range.start.line + 1, d.range.start.character + 1, d.code) for d in diagnostics)


@pytest.mark.asyncio
async def test_diagnostics_follow_the_configuration_and_the_unsaved_text(client: LanguageClient):
    path = client.project / "module.py"
    text = "import os\nx = 1; y = 2\n"
    uri = open_document(client, path, text)
    found = await settled(client, uri, lambda d: len(d) > 0)
    assert as_rows(found) == sorted((line, column, code) for line, column, code, _ in
                                    cli_rows(path, text, "lint") + cli_rows(path, text, "check"))
    by_code = {d.code: d for d in found}
    assert set(by_code) == {"F401", "E702"}
    assert by_code["F401"].code_description.href.endswith("/F401/")
    assert by_code["F401"].source == "tidewright"
    assert by_code["F401"].severity in (types.DiagnosticSeverity.Warning, types.DiagnosticSeverity.Error)
    # the unsaved edit: the import used, a line longer than the configured 30
    change(client, uri, 2, (1, 0), (1, 12), "print(os.sep, 'a long line of text here')")
    found = await settled(client, uri, lambda d: {x.code for x in d} == {"TW101"})
    assert found[0].range.start.line == 1


@pytest.mark.asyncio
async def test_a_document_that_does_not_compile_shows_cpythons_error(client: LanguageClient):
    text = "x = (1,\ny = 2\n"
    with pytest.raises(SyntaxError) as cpython:
        compile(text, "module.py", "exec")
    uri = open_document(client, client.project / "broken.py", text)
    found = await settled(client, uri, lambda d: len(d) > 0)
    assert [(d.code, d.message, d.range.start.line + 1, d.range.start.character + 1) for d in found] == [
        ("TW001", cpython.value.msg, cpython.value.lineno, cpython.value.offset)]
    assert found[0].severity == types.DiagnosticSeverity.Error


@pytest.mark.asyncio
async def test_columns_are_utf16_code_units(client: LanguageClient):
    # The emoji is one character and two UTF-16 units: the client's columns of the
    # name `os` are one more than the command line's characters.
    text = "x = '\U0001F600'; import os\n"
    uri = open_document(client, client.project / "wide.py", text)
    found = await settled(client, uri, lambda d: any(x.code == "F401" for x in d))
    unused = next(d for d in found if d.code == "F401")
    line, column = next((line, column) for line, column, code, _ in
                        cli_rows(client.project / "wide.py", text, "lint") if code == "F401")
    assert (unused.range.start.line, unused.range.start.character) == (line - 1, column)
    assert (unused.range.end.line, unused.range.end.character) == (line - 1, column + 2)


@pytest.mark.asyncio
async def test_edits_in_a_burst_end_on_the_newest_text(client: LanguageClient):
    uri = open_document(client, client.project / "burst.py", "\n")
    await settled(client, uri, lambda d: d == [])
    for version in range(2, 40):
        # each edit adds an unused import of a new module, on its own line
        change(client, uri, version, (version - 2, 0), (version - 2, 0), f"import m{version}\n")
    found = await settled(client, uri, lambda d: len(d) == 38)
    assert sorted(d.message for d in found) == sorted(f"`m{v}` imported but unused." for v in range(2, 40))


@pytest.mark.asyncio
async def test_pull_diagnostics_give_the_pushed_findings(client: LanguageClient):
    uri = open_document(client, client.project / "pulled.py", "import os\n")
    pushed = await settled(client, uri, lambda d: len(d) > 0)
    report = await client.text_document_diagnostic_async(types.DocumentDiagnosticParams(
        text_document=types.TextDocumentIdentifier(uri=uri)))
    assert [(d.code, d.range) for d in report.items] == [(d.code, d.range) for d in pushed]


FORMATTING = [
    # (name, text, whether edits come)
    ("spacing", "x=1\ny = 2\nz=3\n", True),
    ("crlf", "x=1\r\ny = 2\r\nz=3\r\n", True),
    ("no final line break", "y = 2\nz=3", True),
    ("form feed kept inside its line", "x=1\n\x0c\ny = 2\n", True),
    ("already formatted", "x = 1\n", False),
    ("does not compile", "x = (1,\ny = 2\n", False),
]


@pytest.mark.asyncio
@pytest.mark.parametrize("name, text, changes", FORMATTING, ids=[case[0] for case in FORMATTING])
async def test_formatting_gives_minimal_edits_to_the_cli_result(client: LanguageClient, name, text, changes):
    path = client.project / "formatted.py"
    uri = open_document(client, path, text)
    edits = await client.text_document_formatting_async(types.DocumentFormattingParams(
        text_document=types.TextDocumentIdentifier(uri=uri),
        options=types.FormattingOptions(tab_size=4, insert_spaces=True)))
    expected = subprocess.run([sys.executable, "-m", "tidewright", "format", "--stdin-filename", str(path), "-"],
                              input=text.encode(), capture_output=True, check=False)
    if not changes:
        assert not edits
        if expected.returncode == 2:  # refused: the client is told why
            await settled_message(client, "never closed")
        return
    result = texts.apply_edits(text, [(((e.range.start.line, e.range.start.character),
                                        (e.range.end.line, e.range.end.character)), e.new_text) for e in edits],
                               texts.UTF16)
    assert result == expected.stdout.decode()
    # only the lines that change are replaced
    assert sum(e.range.end.line - e.range.start.line for e in edits) < len(texts.lines(text))


async def settled_message(client, words):
    for _ in range(500):
        if any(words in message.message for message in client.messages):
            return
        await asyncio.sleep(0.02)
    raise AssertionError(f"no message saying {words!r}: {client.messages}")


NOQA = [
    # (text, the line after the action or None when none is offered)
    ("import os\n", "import os  # noqa: F401"),
    ("import os  # noqa: E501\n", "import os  # noqa: E501, F401"),
]


@pytest.mark.asyncio
@pytest.mark.parametrize("text, line", NOQA)
async def test_noqa_code_action_silences_the_finding(client: LanguageClient, text, line):
    path = client.project / "noqa.py"
    uri = open_document(client, path, text)
    found = await settled(client, uri, lambda d: len(d) > 0)
    unused = [d for d in found if d.code == "F401"]
    offered = await client.text_document_code_action_async(types.CodeActionParams(
        text_document=types.TextDocumentIdentifier(uri=uri), range=unused[0].range,
        context=types.CodeActionContext(diagnostics=unused)))
    noqa = [action for action in offered if action.title.startswith("Disable")]
    assert [action.title for action in noqa] == ["Disable F401 for this line"]
    edit = noqa[0].edit.changes[uri][0]
    result = texts.apply_edits(text, [(((edit.range.start.line, edit.range.start.character),
                                        (edit.range.end.line, edit.range.end.character)), edit.new_text)],
                               texts.UTF16)
    assert result.splitlines()[0] == line
    assert [row for row in cli_rows(path, result, "lint") if row[2] == "F401"] == []


@pytest.mark.asyncio
async def test_a_faulty_request_is_answered_with_an_error_and_the_server_goes_on(client: LanguageClient):
    uri = open_document(client, client.project / "fault.py", "import os\n")
    await settled(client, uri, lambda d: len(d) > 0)
    malformed = types.Diagnostic(range=types.Range(start=types.Position(0, 0), end=types.Position(0, 1)),
                                 message="x", source="tidewright", code="F401",
                                 data={"code": "F401", "line": "not a number", "column": 1})
    with pytest.raises(Exception):
        await client.text_document_code_action_async(types.CodeActionParams(
            text_document=types.TextDocumentIdentifier(uri=uri), range=malformed.range,
            context=types.CodeActionContext(diagnostics=[malformed])))
    report = await client.text_document_diagnostic_async(types.DocumentDiagnosticParams(
        text_document=types.TextDocumentIdentifier(uri=uri)))
    assert [d.code for d in report.items] == ["F401"]


def cell(uri, source, kind=types.NotebookCellKind.Code):
    return types.NotebookCell(kind=kind, document=uri), types.TextDocumentItem(
        uri=uri, language_id="python" if kind == types.NotebookCellKind.Code else "markdown", version=1, text=source)


@pytest.mark.asyncio
async def test_notebook_cells_are_one_module_with_findings_per_cell(client: LanguageClient):
    notebook_uri = (client.project / "analysis.ipynb").as_uri()
    cells = [cell(f"{notebook_uri}#cell{n}", source, kind) for n, (source, kind) in enumerate([
        ("import os\nimport sys\n", types.NotebookCellKind.Code),
        ("# Notes\n", types.NotebookCellKind.Markup),
        ("print(os.sep)\nimport json\n", types.NotebookCellKind.Code),
    ], 1)]
    client.notebook_document_did_open(types.DidOpenNotebookDocumentParams(
        notebook_document=types.NotebookDocument(uri=notebook_uri, notebook_type="jupyter-notebook", version=1,
                                                 cells=[c for c, _ in cells]),
        cell_text_documents=[document for _, document in cells]))
    first = await settled(client, f"{notebook_uri}#cell1", lambda d: len(d) > 0)
    third = await settled(client, f"{notebook_uri}#cell3", lambda d: len(d) > 0)
    assert [(d.code, d.range.start.line, d.message) for d in first] == [
        ("F401", 1, "`sys` imported but unused.")]
    assert [(d.code, d.range.start.line, d.message) for d in third] == [
        ("F401", 1, "`json` imported but unused.")]


def test_without_the_server_extra_the_command_says_how_to_get_it(run_python):
    done = run_python("""
        import sys
        sys.modules["pygls"] = None  # as if not installed
        from tidewright.cli import main
        sys.exit(main(["server"]))
    """)
    assert done.returncode == 2
    assert done.stderr.strip() == "tidewright server: needs the server extra (pygls); install it with: " \
                                  "pip install 'tidewright[server]'"


EDITS = [
    # (old, new)
    ("a\nb\nc\n", "a\nB\nc\n"),
    ("a\r\nb\r\n", "a\r\nb\r\nc\r\n"),
    ("a\rb\r", "a\rx\rb\r"),
    ("a\nb", "a\nb\n"),
    ("a\x0cb\nc\n", "a\x0cb\nC\n"),  # a form feed does not end a line
    ("\U0001F600 = 1\nb\n", "\U0001F600 = 1\nB\n"),
    ("", "x\n"),
    ("x\n", ""),
]


@pytest.mark.parametrize("encoding", [texts.UTF8, texts.UTF16, texts.UTF32])
@pytest.mark.parametrize("old, new", EDITS)
def test_line_edits_turn_the_old_text_into_the_new(old, new, encoding):
    edits = texts.line_edits(old, new, encoding)
    assert texts.apply_edits(old, edits, encoding) == new
    # only whole lines, never a replace-all of a text with an unchanged line
    assert all(start[1] == 0 or start[0] == len(texts.lines(old)) - 1 for (start, _), _ in edits)


CHANGES = [
    # (text, range in UTF-16 units, new text, result)
    ("abc\ndef\n", ((1, 1), (1, 2)), "X", "abc\ndXf\n"),
    ("\U0001F600x\n", ((0, 2), (0, 3)), "y", "\U0001F600y\n"),
    ("a\x0cb\nc\n", ((1, 0), (1, 1)), "C", "a\x0cb\nC\n"),
    ("a\r\nb\r\n", ((1, 0), (2, 0)), "", "a\r\n"),
    ("ab\n", ((0, 1), (0, 99)), "", "a\n"),  # a character past the end of the line means its end
    ("ab\n", None, "new", "new"),
]


@pytest.mark.parametrize("text, where, new_text, result", CHANGES)
def test_changes_apply_on_the_protocols_lines(text, where, new_text, result):
    assert texts.apply_change(text, where, new_text, texts.UTF16) == result


COMMENT_PLACES = [
    # (source, line, whether a comment may end the line)
    ("import os\n", 1, True),
    ("x = 1 + \\\n    2\n", 1, False),
    ('x = """a\nb"""\n', 1, False),
    ('x = """a\nb"""\n', 2, True),
    ("x = (1,\n     2)\n", 1, True),
]


@pytest.mark.parametrize("source, line, allowed", COMMENT_PLACES)
def test_noqa_only_where_a_comment_can_stand(source, line, allowed):
    from tidewright.server.actions import comment_can_end
    assert comment_can_end(source, line) is allowed


def test_line_edits_hold_on_random_changes():
    # Random texts of few distinct lines (so anchors are scarce and gaps nest) with a
    # few lines inserted, removed or replaced: the edits must give the new text exactly.
    import random
    rng = random.Random(28)
    for _ in range(2000):
        old = [rng.choice(["a\n", "b\n", "c\r\n", "d\r", "\n", "e"]) for _ in range(rng.randrange(0, 25))]
        new = list(old)
        for _ in range(rng.randrange(1, 5)):
            place = rng.randrange(0, len(new) + 1)
            choice = rng.randrange(3)
            if choice == 0:
                new.insert(place, rng.choice(["x\n", "a\n", "\x0c\n"]))
            elif place < len(new):
                if choice == 1:
                    del new[place]
                else:
                    new[place] = rng.choice(["b\n", "y\r\n", "\U0001F600\n"])
        old_text, new_text = "".join(old), "".join(new)
        for encoding in (texts.UTF8, texts.UTF16, texts.UTF32):
            edits = texts.line_edits(old_text, new_text, encoding)
            assert texts.apply_edits(old_text, edits, encoding) == new_text, (old_text, new_text)


RANGE_DOCUMENT = "x=1\nif x :\n    y=[1,\n       2 ]\nz=3\n"
RANGES = [
    # (0-based first and last line of the range, the text after the range's edits); the
    # whole document formats to "x = 1\nif x :\n    y = [1,\n       2 ]\nz = 3\n"
    ((0, 0), "x = 1\nif x :\n    y=[1,\n       2 ]\nz=3\n"),
    ((1, 1), RANGE_DOCUMENT),  # a compound statement: only its header, which stays
    ((3, 3), "x=1\nif x :\n    y = [1,\n       2 ]\nz=3\n"),  # the whole statement the line is in
    ((2, 4), "x=1\nif x :\n    y = [1,\n       2 ]\nz = 3\n"),
]


@pytest.mark.asyncio
@pytest.mark.parametrize("where, result", RANGES)
async def test_range_formatting_takes_whole_statements(client: LanguageClient, where, result):
    uri = open_document(client, client.project / "ranged.py", RANGE_DOCUMENT)
    edits = await client.text_document_range_formatting_async(types.DocumentRangeFormattingParams(
        text_document=types.TextDocumentIdentifier(uri=uri),
        range=types.Range(start=types.Position(where[0], 0), end=types.Position(where[1], 1)),
        options=types.FormattingOptions(tab_size=4, insert_spaces=True)))
    applied = texts.apply_edits(RANGE_DOCUMENT, [(((e.range.start.line, e.range.start.character),
                                                   (e.range.end.line, e.range.end.character)), e.new_text)
                                                 for e in edits or []], texts.UTF16)
    assert applied == result


def test_a_partial_format_that_changes_the_tree_is_refused():
    from tidewright.server.ranges import range_edits
    # Re-indenting one line of a block alone would move it out of the block: taking
    # that line's change without the others must be refused.
    old = "if x:\n  a = 1\n  b = 2\n"
    new = "if x:\n    a = 1\n    b = 2\n"
    assert range_edits(old, new, 1, 1, texts.UTF16) is None
    assert texts.apply_edits(old, range_edits(old, new, 0, 2, texts.UTF16), texts.UTF16) == new


FIXES = [
    # (text, the kinds the client asks for, the titles offered, the text after the fix action)
    ("import os\nx = 1\n", None, ["Disable F401 for this line", "Fix F401"], "x = 1\n"),
    ("import os, sys\nx = 1\n", None, ["Disable F401 for this line", "Fix every F401 in this document (2)"],
     "x = 1\n"),
    ("import os\nx = 1;\n", [types.CodeActionKind.SourceFixAll],
     ["Fix all tidewright findings that have a proven fix"], "x = 1\n"),
]


@pytest.mark.asyncio
@pytest.mark.parametrize("text, only, titles, fixed", FIXES)
async def test_fix_actions_are_the_command_lines_fixes(client: LanguageClient, text, only, titles, fixed):
    (client.project / "pyproject.toml").write_text("[tool.tidewright]\nselect = [\"F401\", \"E703\"]\n")
    uri = open_document(client, client.project / "fixed.py", text)
    found = await settled(client, uri, lambda d: len(d) > 0)
    first = [d for d in found if d.range.start.line == 0 and d.code == "F401"][:1]
    offered = await client.text_document_code_action_async(types.CodeActionParams(
        text_document=types.TextDocumentIdentifier(uri=uri), range=first[0].range,
        context=types.CodeActionContext(diagnostics=first, only=only)))
    assert [action.title for action in offered] == titles
    edits = offered[-1].edit.changes[uri]
    assert texts.apply_edits(text, [(((e.range.start.line, e.range.start.character),
                                      (e.range.end.line, e.range.end.character)), e.new_text) for e in edits],
                             texts.UTF16) == fixed
