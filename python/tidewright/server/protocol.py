"""The language server on pygls: documents kept as the client sends them, findings
pushed (or pulled) as diagnostics, formatting as minimal edits, noqa code actions,
and notebook cells analysed as one module."""

import asyncio
import functools
import re
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass
from urllib.parse import unquote, urlparse

from lsprotocol import types
from pygls.lsp.server import LanguageServer

import tidewright
from tidewright import notebooks, registry
from tidewright.server import actions, analysis, ranges
from tidewright.server import text as texts

SOURCE = "tidewright"
PYTHON_LANGUAGES = ("python",)
RELATED_LINE = re.compile(r"\bline (\d+)\b")
ERROR, WARNING = 1, 2  # DiagnosticSeverity
WORD = re.compile(r"\w+")


@dataclass
class Document:
    uri: str
    version: int
    text: str


class Server(LanguageServer):
    """The documents the client has open (their text as the client has it, applied
    change by change on our own line breaks), and one worker thread for analysis, so
    that a new change can arrive while an older version is analysed."""

    def __init__(self):
        super().__init__(
            SOURCE, tidewright.__version__,
            text_document_sync_kind=types.TextDocumentSyncKind.Incremental,
            notebook_document_sync=types.NotebookDocumentSyncOptions(
                notebook_selector=[types.NotebookDocumentFilterWithCells(
                    cells=[types.NotebookCellLanguage(language="python")])],
                save=True))
        self.documents = {}
        self.worker = ThreadPoolExecutor(max_workers=1, thread_name_prefix="tidewright-analysis")
        self.running = {}  # uri -> the task publishing its diagnostics
        self.pushes = True  # the client is sent diagnostics (not when it pulls them)

    @property
    def encoding(self):
        kind = self.workspace.position_encoding
        return getattr(kind, "value", kind) or texts.UTF16

    def say(self, message, kind=types.MessageType.Warning):
        self.window_show_message(types.ShowMessageParams(type=kind, message=f"tidewright: {message}"))


def path_of(uri):
    """The file system path of a file: URI, or None for another scheme (unsaved)."""
    parsed = urlparse(uri)
    if parsed.scheme != "file":
        return None
    return unquote(parsed.path)


def document_name(uri):
    return analysis.document_path(path_of(uri))


# --- diagnostics -------------------------------------------------------------------

@functools.cache
def code_facts(code):
    """(codeDescription, whether its message names an earlier line) of a code: the
    link only for a code the registry knows."""
    found = registry.rule(code)
    if found is None:
        return None, False
    return {"href": registry.help_uri(code)}, bool(found.message and "line {line}" in found.message)


def diagnostic(row, text_lines, encoding):
    """The Diagnostic of a finding row over a document's lines, as the JSON the
    protocol sends (a document can have thousands: built directly, not through the
    protocol library's converter)."""
    _, line, column, code, severity, message = row[:6]
    line, column = max(line - 1, 0), max(column - 1, 0)
    start = texts.position(text_lines, line, column, encoding)
    end = start
    if line < len(text_lines):
        content = texts.body(text_lines[line])
        word = WORD.match(content, column)
        stop = word.end() if word else min(column + 1, len(content))
        end = (start[0], start[1] + texts.units(content[column:stop], encoding))
    found = {
        "range": {"start": {"line": start[0], "character": start[1]},
                  "end": {"line": end[0], "character": end[1]}},
        "severity": ERROR if severity == "error" else WARNING,
        "code": code,
        "source": SOURCE,
        "message": message,
        "data": {"code": code, "line": row[1], "column": row[2]},
    }
    link, names_a_line = code_facts(code)
    if link is not None:
        found["codeDescription"] = link
    if names_a_line:  # "from line 3": that line is the finding's related information
        match = RELATED_LINE.search(message)
        if match is not None and 1 <= int(match.group(1)) <= len(text_lines):
            earlier = int(match.group(1)) - 1
            stop = texts.position(text_lines, earlier, len(texts.body(text_lines[earlier])), encoding)
            found["relatedInformation"] = [{
                "location": {"uri": row[0], "range": {"start": {"line": earlier, "character": 0},
                                                       "end": {"line": stop[0], "character": stop[1]}}},
                "message": f"line {earlier + 1}"}]
    return found


# uri -> {(row, its line's text, encoding): diagnostic} of the document's last analysis:
# after a one-character edit nearly every finding is the same on the same line, and is
# not built again.
BUILT = {}


def diagnostics_for(rows, uri, text, encoding):
    text_lines = texts.lines(text)
    before, now = BUILT.get(uri, {}), {}
    found = []
    for row in rows:
        row = (uri, *row[1:])
        line = text_lines[row[1] - 1] if 1 <= row[1] <= len(text_lines) else None
        key = (row, line, encoding)
        made = before.get(key)
        if made is None:
            made = diagnostic(row, text_lines, encoding)
        if "relatedInformation" not in made:  # that also depends on another line
            now[key] = made
        found.append(made)
    BUILT[uri] = now
    return found


def forget(uri):
    BUILT.pop(uri, None)


def source_findings(uri, text):
    """The rows and messages of a source document (a notebook opened as text: none;
    its cells come through notebook synchronisation)."""
    name = document_name(uri)
    if notebooks.is_notebook(name):
        return [], []
    return analysis.findings(name, text)


def notebook_cells(server, notebook):
    """[(cell number, source, cell uri)] of a notebook's code cells, numbered over all
    cells from 1."""
    cells = []
    for number, cell in enumerate(notebook.cells, 1):
        if cell.kind != types.NotebookCellKind.Code:
            continue
        document = server.workspace.get_text_document(cell.document)
        if document.language_id not in (None, *PYTHON_LANGUAGES):
            continue
        cells.append((number, document.source, cell.document))
    return cells


def notebook_diagnostics(name, cells, encoding):
    """{cell uri: [Diagnostic]} of every code cell [(cell number, source, cell uri)] of
    a notebook, and the messages."""
    rows, messages = analysis.notebook_findings(name, [(number, source) for number, source, _ in cells])
    by_cell = {number: [] for number, _, _ in cells}
    for row in rows:
        by_cell.setdefault(row[6], []).append(row)
    found = {}
    for number, source, uri in cells:
        found[uri] = diagnostics_for(by_cell[number], uri, source, encoding)
    return found, messages


def report(server, messages):
    for message in dict.fromkeys(messages):
        server.say(message)


def publish(server, uri, diagnostics, version=None):
    params = {"uri": uri, "diagnostics": diagnostics}
    if version is not None:
        params["version"] = version
    # Sent as plain JSON: the protocol library's typed route converts each of a
    # document's (possibly thousands of) diagnostics field by field, which costs more
    # than the analysis of the document.
    server.protocol._send_data({"jsonrpc": "2.0", "method": types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS,
                                "params": params})


async def refresh(server, uri):
    """Analyses the document until its newest version is analysed, and publishes that:
    a result for a version the client has since changed is dropped, never shown."""
    loop = asyncio.get_running_loop()
    try:
        while True:
            document = server.documents.get(uri)
            if document is None:
                return
            version, text = document.version, document.text
            rows, messages = await loop.run_in_executor(server.worker, source_findings, uri, text)
            current = server.documents.get(uri)
            if current is None:
                return
            if current.version != version or current.text != text:
                continue
            report(server, messages)
            publish(server, uri, diagnostics_for(rows, uri, text, server.encoding), version)
            return
    except Exception as error:  # one document's fault is its message, never the server's end
        server.say(f"{document_name(uri)}: not analysed: {error}", types.MessageType.Error)
    finally:
        server.running.pop(uri, None)


def schedule(server, uri):
    """Starts the analysis of a document, unless one is running: that one notices the
    new version when it finishes and starts again (so a burst of edits costs one run
    at a time, and the newest text is what is shown)."""
    if not server.pushes or uri in server.running:
        return
    server.running[uri] = asyncio.get_running_loop().create_task(refresh(server, uri))


FIX_ALL = "source.fixAll.tidewright"


def within(kind, asked):
    """Whether a code action kind is one the client asked for (kinds match by their
    dotted prefix: "source" covers "source.fixAll.tidewright")."""
    kind, asked = getattr(kind, "value", kind), getattr(asked, "value", asked)
    return kind == asked or kind.startswith(f"{asked}.")


def fix_actions(server, uri, text, rows, only):
    """The proven fixes (those `tidewright lint --fix` makes) as code actions: one per
    fixable code among the findings under the cursor, and, when the client asks for
    source actions, every fix of the document at once."""
    name = document_name(uri)
    offered = []
    if only is None or any(within(types.CodeActionKind.QuickFix, kind) for kind in only):
        for code in dict.fromkeys(row[3] for row in rows):
            found = registry.rule(code)
            if found is None or getattr(found, "fix", "none") != "safe":
                continue
            fixed = analysis.fixes(name, text, [code])
            if fixed is None:
                continue
            count = len(fixed[1])
            title = f"Fix {code}" if count == 1 else f"Fix every {code} in this document ({count})"
            offered.append((title, types.CodeActionKind.QuickFix,
                            texts.line_edits(text, fixed[0], server.encoding)))
    if only is not None and any(within(FIX_ALL, kind) for kind in only):
        fixed = analysis.fixes(name, text)
        if fixed is not None:
            offered.append(("Fix all tidewright findings that have a proven fix", FIX_ALL,
                            texts.line_edits(text, fixed[0], server.encoding)))
    return offered


def formatted_document(server, uri):
    """(document, its formatted text) of an open Python document; the text is None when
    there is nothing to format or it cannot be formatted (the reason said)."""
    document = server.documents.get(uri)
    if document is None or notebooks.is_notebook(document_name(uri)):
        return document, None
    result, messages = analysis.formatting(document_name(uri), document.text)
    if result is None:
        report(server, messages)
    return document, result


def text_edits(edits):
    """TextEdits of [((start, end), text)] edits."""
    return [types.TextEdit(range=types.Range(start=types.Position(*start), end=types.Position(*end)),
                           new_text=new_text) for (start, end), new_text in edits]


def build():
    server = Server()

    @server.feature(types.INITIALIZED)
    def initialized(ls, params):
        capabilities = ls.client_capabilities.text_document
        ls.pushes = capabilities is None or capabilities.diagnostic is None

    @server.feature(types.TEXT_DOCUMENT_DID_OPEN)
    def did_open(ls, params):
        item = params.text_document
        ls.documents[item.uri] = Document(item.uri, item.version, item.text)
        schedule(ls, item.uri)

    @server.feature(types.TEXT_DOCUMENT_DID_CHANGE)
    def did_change(ls, params):
        document = ls.documents.get(params.text_document.uri)
        if document is None:
            return
        text = document.text
        for change in params.content_changes:
            changed = getattr(change, "range", None)
            where = None if changed is None else ((changed.start.line, changed.start.character),
                                                  (changed.end.line, changed.end.character))
            text = texts.apply_change(text, where, change.text, ls.encoding)
        document.text = text
        document.version = params.text_document.version
        schedule(ls, document.uri)

    @server.feature(types.TEXT_DOCUMENT_DID_SAVE)
    def did_save(ls, params):
        if params.text_document.uri.endswith("/pyproject.toml"):
            for uri in list(ls.documents):  # the configuration may have changed
                schedule(ls, uri)
            return
        schedule(ls, params.text_document.uri)

    @server.feature(types.TEXT_DOCUMENT_DID_CLOSE)
    def did_close(ls, params):
        forget(params.text_document.uri)
        if ls.documents.pop(params.text_document.uri, None) is not None and ls.pushes:
            publish(ls, params.text_document.uri, [])

    @server.feature(types.WORKSPACE_DID_CHANGE_WATCHED_FILES)
    def watched(ls, params):
        for uri in list(ls.documents):
            schedule(ls, uri)

    @server.feature(types.TEXT_DOCUMENT_DIAGNOSTIC,
                    types.DiagnosticOptions(identifier=SOURCE, inter_file_dependencies=False,
                                            workspace_diagnostics=False))
    async def pull(ls, params):
        uri = params.text_document.uri
        notebook = ls.workspace.get_notebook_document(cell_uri=uri)
        if notebook is not None:
            found, messages = await asyncio.get_running_loop().run_in_executor(
                ls.worker, notebook_diagnostics, document_name(notebook.uri), notebook_cells(ls, notebook),
                ls.encoding)
            report(ls, messages)
            return {"kind": "full", "items": found.get(uri, [])}
        document = ls.documents.get(uri)
        if document is None:
            return {"kind": "full", "items": []}
        text = document.text
        rows, messages = await asyncio.get_running_loop().run_in_executor(ls.worker, source_findings, uri, text)
        report(ls, messages)
        return {"kind": "full", "items": diagnostics_for(rows, uri, text, ls.encoding)}

    @server.feature(types.TEXT_DOCUMENT_FORMATTING)
    def formatting(ls, params):
        document, result = formatted_document(ls, params.text_document.uri)
        if result is None:
            return None
        return text_edits(texts.line_edits(document.text, result, ls.encoding))

    @server.feature(types.TEXT_DOCUMENT_RANGE_FORMATTING)
    def range_formatting(ls, params):
        document, result = formatted_document(ls, params.text_document.uri)
        if result is None:
            return None
        found = ranges.range_edits(document.text, result, params.range.start.line, params.range.end.line,
                                   ls.encoding)
        if found is None:
            ls.say("the range is left as it is: formatting only part of the document could not be shown to "
                   "keep the program; format the whole document")
            return None
        return text_edits(found)

    @server.feature(types.TEXT_DOCUMENT_CODE_ACTION,
                    types.CodeActionOptions(code_action_kinds=[types.CodeActionKind.QuickFix, FIX_ALL]))
    def code_action(ls, params):
        uri = params.text_document.uri
        document = ls.documents.get(uri)
        if document is None:
            return None
        rows = []
        for found in params.context.diagnostics:
            if found.source != SOURCE or not isinstance(found.data, dict) or "code" not in found.data:
                continue
            rows.append((uri, found.data["line"], found.data["column"], found.data["code"]))
        offered = actions.actions(document.text, rows, ls.encoding)
        offered += fix_actions(ls, uri, document.text, rows, params.context.only)
        only = params.context.only
        if only is not None:  # kinds match by prefix: "source" asks for "source.fixAll.tidewright"
            offered = [action for action in offered if any(within(action[1], kind) for kind in only)]
        return [types.CodeAction(
            title=title, kind=kind,
            edit=types.WorkspaceEdit(changes={uri: text_edits(edits)}))
            for title, kind, edits in offered] or None

    @server.feature(types.NOTEBOOK_DOCUMENT_DID_OPEN)
    def notebook_open(ls, params):
        schedule_notebook(ls, params.notebook_document.uri)

    @server.feature(types.NOTEBOOK_DOCUMENT_DID_CHANGE)
    def notebook_change(ls, params):
        schedule_notebook(ls, params.notebook_document.uri)

    @server.feature(types.NOTEBOOK_DOCUMENT_DID_SAVE)
    def notebook_save(ls, params):
        schedule_notebook(ls, params.notebook_document.uri)

    @server.feature(types.NOTEBOOK_DOCUMENT_DID_CLOSE)
    def notebook_close(ls, params):
        for cell in params.cell_text_documents:
            forget(cell.uri)
            if ls.pushes:
                publish(ls, cell.uri, [])

    return server


def schedule_notebook(server, uri):
    if server.pushes and ("notebook", uri) not in server.running:
        server.running[("notebook", uri)] = asyncio.get_running_loop().create_task(refresh_notebook(server, uri))


async def refresh_notebook(server, uri):
    """As refresh, for the cells of a notebook."""
    loop = asyncio.get_running_loop()
    try:
        while True:
            notebook = server.workspace.get_notebook_document(notebook_uri=uri)
            if notebook is None:
                return
            version, cells = notebook.version, notebook_cells(server, notebook)
            found, messages = await loop.run_in_executor(server.worker, notebook_diagnostics, document_name(uri),
                                                         cells, server.encoding)
            notebook = server.workspace.get_notebook_document(notebook_uri=uri)
            if notebook is None:
                return
            if (notebook.version, notebook_cells(server, notebook)) != (version, cells):
                continue
            report(server, messages)
            for cell_uri, diagnostics in found.items():
                publish(server, cell_uri, diagnostics)
            return
    except Exception as error:
        server.say(f"{document_name(uri)}: not analysed: {error}", types.MessageType.Error)
    finally:
        server.running.pop(("notebook", uri), None)


def serve():
    build().start_io()
    return 0
