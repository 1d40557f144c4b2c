"""The oracle answers as the CPython version it claims to be, and the harness survives
what kills or confuses an interpreter. The twc-vs-CPython test at the end turns on by
itself once `twc batch` can answer."""

import pytest

from corpus import mutations, native_lib, native_lib_available, pyodide_stdlib
from oracle import flatten_tables
from twc import compare, twc_unavailable

PYTHON = {"3.12": "3.12.7", "3.13": "3.13.2", "3.14": "3.14.2"}
UNICODE = {"3.12": "15.0.0", "3.13": "15.1.0", "3.14": "16.0.0"}

TYPE_PARAM_DEFAULT = (
    "Module(body=[FunctionDef(name='f', args=arguments(posonlyargs=[], args=[], kwonlyargs=[],"
    " kw_defaults=[], defaults=[]), body=[Pass()], decorator_list=[], type_params=[TypeVar("
    "name='T', default_value=Name(id='int', ctx=Load()))])], type_ignores=[])")

# (source, {version: expected parse answer}): either a dump or an (line, offset, msg).
# Each row is answered differently by at least two versions.
BY_VERSION = [
    ("def f[](): pass\n", {
        "3.12": (1, 6, "expected '('"),
        "3.13": (1, 7, "Type parameter list cannot be empty"),
        "3.14": (1, 7, "Type parameter list cannot be empty")}),
    ("def f[T=int](): pass\n", {
        "3.12": (1, 6, "expected '('"),
        "3.13": TYPE_PARAM_DEFAULT,
        "3.14": TYPE_PARAM_DEFAULT}),
    ("try:\n  pass\nexcept* A, B:\n  pass\n", {
        "3.12": (3, 9, "multiple exception types must be parenthesized"),
        "3.13": (3, 9, "multiple exception types must be parenthesized"),
        "3.14": "Module(body=[TryStar(body=[Pass()], handlers=[ExceptHandler(type=Tuple(elts=[Name(id='A',"
                " ctx=Load()), Name(id='B', ctx=Load())], ctx=Load()), body=[Pass()])], orelse=[],"
                " finalbody=[])], type_ignores=[])"}),
    ("t'x'\n", {
        "3.12": (1, 2, "invalid syntax"),
        "3.13": (1, 2, "invalid syntax"),
        "3.14": "Module(body=[Expr(value=TemplateStr(values=[Constant(value='x')]))], type_ignores=[])"}),
]


def test_each_version_is_the_cpython_it_claims(oracles, version):
    o = oracles(version)
    assert o.python == PYTHON[version]
    assert o.run("import unicodedata\nprint(unicodedata.unidata_version)") == UNICODE[version] + "\n"


@pytest.mark.parametrize("src,expected", BY_VERSION, ids=[r[0].split("\n")[0] for r in BY_VERSION])
def test_version_specific_grammar(oracles, version, src, expected):
    want = expected[version]
    o = oracles(version)
    if isinstance(want, tuple):
        assert o.parse_error(src) == want
        assert o.compile_error(src) == want
    else:
        assert o.parse_dump(src) == want
        assert o.compile_error(src) is None


def test_dump_shows_empty_lists_and_hides_absent_fields(oracles, version):
    # 3.13 changed ast.dump's defaults; every version must give the 3.12 shape.
    assert oracles(version).parse_dump("lambda: 1\nraise\n") == (
        "Module(body=[Expr(value=Lambda(args=arguments(posonlyargs=[], args=[], kwonlyargs=[],"
        " kw_defaults=[], defaults=[]), body=Constant(value=1))), Raise()], type_ignores=[])")


def test_compile_refuses_what_parse_accepts(oracles, version):
    o = oracles(version)
    assert o.parse_error("return 1\n") is None
    assert o.compile_error("x = 1\nreturn 1\n") == (2, 1, "'return' outside function")
    assert o.compile_error("def f(a, a): pass\n") == (1, 10, "duplicate argument 'a' in function definition")


def test_refusals_of_every_kind_keep_their_shape(oracles):
    o = oracles("3.12")
    answers = o.ask([
        {"id": ("tuple", 1), "mode": "compile", "src": "x = 1\0\n"},
        {"id": None, "mode": "parse", "src": "-" * 100000 + "1"},
        {"id": 3, "mode": "compile", "src": "x = '\ud800'\n"},
        {"id": 4, "mode": "tokenize", "src": "x = (1,\n"},
        {"id": 5, "mode": "nonsense", "src": ""},
        {"id": 6, "mode": "compile", "src": "if x:\n\tif y:\n        pass\n"},
    ])
    assert [a["id"] for a in answers] == [("tuple", 1), None, 3, 4, 5, 6]
    assert answers[0]["error"] == [None, None, "source code string cannot contain null bytes"]
    assert answers[1]["exception"][0] == "MemoryError"
    assert answers[2]["exception"][0] == "UnicodeEncodeError"
    assert answers[3]["exception"][0] == "TokenError"
    assert answers[4]["exception"][0] == "BadQuestion"
    assert answers[5]["error"] == [3, 1, "inconsistent use of tabs and spaces in indentation"]


def test_an_interpreter_that_dies_is_replaced(oracles):
    o = oracles("3.13")
    before = o.restarts
    deadly = "not " * 50000 + "x"
    questions = [{"id": i, "mode": "compile", "src": deadly if i in (2, 5) else "x = %d\n" % i}
                 for i in range(8)]
    answers = o.ask(questions)
    assert [a["id"] for a in answers] == list(range(8))
    assert [a.get("crashed", False) for a in answers] == [i in (2, 5) for i in range(8)]
    assert all(a["ok"] for i, a in enumerate(answers) if i not in (2, 5))
    assert o.restarts == before + 2
    assert o.compile_error("break\n") == (1, 1, "'break' outside loop")


def test_tokens_and_symbol_tables(oracles, version):
    o = oracles(version)
    assert o.tokens("a = 1\n") == [
        ("NAME", "a", (1, 0), (1, 1)), ("OP", "=", (1, 2), (1, 3)), ("NUMBER", "1", (1, 4), (1, 5)),
        ("NEWLINE", "\n", (1, 5), (1, 6)), ("ENDMARKER", "", (2, 0), (2, 0))]
    tables = list(flatten_tables(o.symtables("def f(x):\n    return lambda: x\n")))
    functions = [(d, name, syms) for d, kind, name, _, syms in tables if kind == "Function"]
    # x: a parameter (4) and local-scope cell (5) in f, used (16) as a free variable (4)
    # in the lambda.
    assert functions == [(1, "f", [("x", 4 | 5 << 12, 5)]), (2, "lambda", [("x", 16 | 4 << 12, 4)])]


def test_stream_of_many_questions_is_answered_in_order(oracles):
    o = oracles("3.14")
    questions = ({"id": i, "mode": "compile", "src": "x = %d\n" % i if i % 3 else "x = (%d\n" % i}
                 for i in range(20000))
    n = 0
    for n, a in enumerate(o.ask_iter(questions)):
        assert a["id"] == n
        assert a["ok"] == bool(n % 3)
    assert n == 19999


# -- twc against CPython -------------------------------------------------------------------
SMALL_CASES = [
    ("valid", "x = 1\nprint(x)\n"),
    ("def", "def f(a, /, b=1, *c, d, **e) -> int:\n    return a\n"),
    ("unclosed", "x = (1,\n"),
    ("indent", "if x:\npass\n"),
    ("return", "return 1\n"),
    ("type-params", "def f[](): pass\n"),
    ("t-string", "t'{x}'\n"),
]


def _twc_or_skip(mode, version):
    why = twc_unavailable(mode, version)
    if why:
        pytest.skip("twc batch cannot answer yet: " + why)


@pytest.mark.parametrize("mode", ["parse", "compile"])
def test_twc_agrees_with_cpython(oracles, native_oracles, version, mode):
    _twc_or_skip(mode, version)
    stdlib = list(pyodide_stdlib(version))
    native = native_oracles(version) or False
    summary = compare(version, mode, SMALL_CASES + stdlib, oracle=oracles(version), native=native)
    assert summary.clean, summary.report()
    # Broken variants of real code: here only that we refuse exactly what CPython
    # refuses; the wording and place of each refusal is compared by the syntax-error
    # tests.
    broken = [m for name, src in stdlib[::25] for m in mutations(name, src, count=8)]
    summary = compare(version, mode, broken, oracle=oracles(version), native=native, exact_errors=False)
    assert summary.clean, summary.report()


@pytest.mark.parametrize("mode", ["parse", "compile"])
@pytest.mark.parametrize("native_version", ["3.12", "3.13"])
def test_twc_agrees_on_the_native_library_and_its_tests(oracles, native_oracles, native_version, mode):
    if not native_lib_available(native_version):
        pytest.skip("the native Python %s library is absent or not asked for (TW_FULL_CORPUS=1)" % native_version)
    _twc_or_skip(mode, native_version)
    summary = compare(native_version, mode, native_lib(native_version), oracle=oracles(native_version),
                      native=native_oracles(native_version) or False)
    assert summary.clean, summary.report()
