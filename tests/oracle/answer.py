# Runs inside the pyodide interpreter started by runner.js (or directly under a native
# interpreter, see the end of the file): answers oracle questions
# with this CPython's own ast, compile, tokenize, symtable and exec.
#
# `answer_lines(text, emit)`: `text` holds one JSON question per line; for each line,
# in order, one JSON answer (a single line, ASCII only) is handed to `emit`. Answers
# are emitted one by one so that, when the interpreter dies half-way through a batch,
# the client knows exactly which question killed it.
import ast
import base64
import contextlib
import io
import json
import sys
import symtable
import tokenize
import warnings

import _symtable

# ast.dump with the 3.12 defaults: every list shown (3.13 started hiding empty ones),
# absent optional fields left out, no positions.
DUMP_OPTIONS = {"show_empty": True} if sys.version_info >= (3, 13) else {}

# Warnings (SyntaxWarning for invalid escapes, ...) do not change whether a program
# compiles; keep them off stderr.
warnings.simplefilter("ignore")


def _block_kinds():
    # Block kind numbers differ between versions; answer with stable names.
    names = {
        "TYPE_FUNCTION": "Function",
        "TYPE_CLASS": "Class",
        "TYPE_MODULE": "Module",
        "TYPE_ANNOTATION": "Annotation",
        "TYPE_TYPE_VAR_BOUND": "TypeVariable",
        "TYPE_TYPE_VARIABLE": "TypeVariable",
        "TYPE_TYPE_ALIAS": "TypeAlias",
        "TYPE_TYPE_PARAM": "TypeParameters",
        "TYPE_TYPE_PARAMETERS": "TypeParameters",
    }
    return {getattr(_symtable, k): v for k, v in names.items() if hasattr(_symtable, k)}


BLOCK_KINDS = _block_kinds()
SCOPE_OFF = _symtable.SCOPE_OFF
SCOPE_MASK = _symtable.SCOPE_MASK


def _source(q):
    if "bytes" in q:
        return base64.b64decode(q["bytes"])
    return q["src"]


def _syntax_error(e):
    return {"ok": False, "error": [e.lineno, e.offset, e.msg]}


def _parse(q):
    tree = ast.parse(_source(q))
    return {"ok": True, "dump": ast.dump(tree, **DUMP_OPTIONS)}


def _locations(q):
    # Every node that has a position, in source-tree order (each node before its
    # children, children in field order): "Kind line col end_line end_col" per line,
    # indented by two spaces per level of positioned ancestors.
    out = []

    def walk(node, depth):
        if isinstance(node, ast.AST):
            if "lineno" in node._attributes and getattr(node, "lineno", None) is not None:
                out.append("%s%s %d %d %d %d" % ("  " * depth, type(node).__name__, node.lineno,
                                                 node.col_offset, node.end_lineno, node.end_col_offset))
                depth += 1
            for name in node._fields:
                walk(getattr(node, name, None), depth)
        elif isinstance(node, list):
            for item in node:
                walk(item, depth)

    walk(ast.parse(_source(q)), 0)
    return {"ok": True, "dump": "\n".join(out)}


def _compile(q):
    compile(_source(q), q.get("filename", "a.py"), "exec", dont_inherit=True)
    return {"ok": True}


def _tokenize(q):
    src = _source(q)
    if isinstance(src, bytes):
        gen = tokenize.tokenize(io.BytesIO(src).readline)
    else:
        gen = tokenize.generate_tokens(io.StringIO(src).readline)
    names = tokenize.tok_name
    toks = [[names[t.type], t.string, list(t.start), list(t.end)] for t in gen]
    return {"ok": True, "tokens": toks}


def _table(t):
    return {
        "kind": BLOCK_KINDS.get(t.type, str(t.type)),
        "name": t.name,
        "lineno": t.lineno,
        "symbols": [[n, f, (f >> SCOPE_OFF) & SCOPE_MASK] for n, f in t.symbols.items()],
        "children": [_table(c) for c in t.children],
    }


def _symtable_(q):
    st = symtable.symtable(_source(q), q.get("filename", "a.py"), "exec")
    return {"ok": True, "table": _table(st._table)}


def _exec(q):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(q["src"], "<oracle>", "exec", dont_inherit=True), {"__name__": "__oracle__"})
    return {"ok": True, "out": out.getvalue()}


MODES = {
    "parse": _parse,
    "locations": _locations,
    "compile": _compile,
    "tokenize": _tokenize,
    "symtable": _symtable_,
    "exec": _exec,
}


def answer(q):
    try:
        mode = MODES[q["mode"]]
    except Exception:
        return {"ok": False, "exception": ["BadQuestion", "unknown mode: %r" % (q.get("mode"),)]}
    try:
        return mode(q)
    except SyntaxError as e:
        return _syntax_error(e)
    except RecursionError as e:
        return {"ok": False, "exception": ["RecursionError", str(e)]}
    except BaseException as e:  # noqa: B036 - MemoryError, KeyboardInterrupt-like, anything
        return {"ok": False, "exception": [type(e).__name__, str(e)]}


def answer_lines(text, emit):
    dumps = json.dumps
    for line in text.split("\n"):
        if not line.strip():
            continue
        try:
            q = json.loads(line)
        except ValueError as e:
            emit(dumps({"id": None, "ok": False, "exception": ["BadQuestion", str(e)]}))
            continue
        if not isinstance(q, dict):
            emit(dumps({"id": None, "ok": False, "exception": ["BadQuestion", "not an object"]}))
            continue
        a = answer(q)
        a_id = {"id": q.get("id")}
        a_id.update(a)
        try:
            emit(dumps(a_id))
        except (TypeError, ValueError) as e:  # an unprintable answer must still be one line
            emit(dumps({"id": q.get("id"), "ok": False, "exception": ["BadAnswer", str(e)]}))


if __name__ == "__main__":
    # The same answers from a native interpreter (`python3.12 answer.py`): questions on
    # stdin, answers on stdout, with the ready line the pyodide runner sends first.
    def _emit(line):
        sys.stdout.write(line + "\n")

    sys.stdin.reconfigure(encoding="utf-8", errors="surrogateescape")
    sys.stdout.write(json.dumps({"ready": "%d.%d" % sys.version_info[:2], "python": sys.version.split()[0]}) + "\n")
    sys.stdout.flush()
    for _line in sys.stdin:
        answer_lines(_line, _emit)
        sys.stdout.flush()
