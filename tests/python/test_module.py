"""The module's face towards Python: attributes, signatures, argument conversion,
the analysis thread and the host fallback."""

import inspect
import sys
import threading

import pytest

import tidewright.validation
import tidewright_core as core
from tidewright.models import Settings

UNDECODABLE = b"\xff\xfe\x00\x00"
TW002_ROW = ("a.py", 1, 1, "TW002", "error", "File is not UTF-8 or declares another encoding.")


def test_attributes_in_order():
    ours = ["PYTHON_GRAMMAR", "check_source", "check_files", "lint_files", "format_text",
            "__version__", "RULE_CONTRACT_VERSION"]
    names = [name for name in vars(core) if name in ours]
    assert names == ours
    assert core.__version__ == "0.5.0"
    assert core.RULE_CONTRACT_VERSION == 5 and type(core.RULE_CONTRACT_VERSION) is int
    expected = {11: "3.12", 12: "3.12", 13: "3.13"}.get(sys.version_info.minor, "3.14")
    assert core.PYTHON_GRAMMAR == expected


@pytest.mark.parametrize("minor, outcome", [
    ("0", "3.12"), ("11", "3.12"), ("12", "3.12"), ("13", "3.13"), ("14", "3.14"), ("15", "3.14"),
    ("2**32 - 1", "3.14"),
    ("-1", "OverflowError: number too small to fit in target type"),
    ("2**32", "OverflowError: number too large to fit in target type"),
    ("'13'", "TypeError"),
])
def test_grammar_follows_the_importing_interpreter(run_python, minor, outcome):
    result = run_python(f"""
        import sys, types
        sys.version_info = types.SimpleNamespace(major=3, minor={minor})
        try:
            import tidewright_core
        except Exception as error:
            print(f"{{type(error).__name__}}: {{error}}")
        else:
            print(tidewright_core.PYTHON_GRAMMAR)
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip().startswith(outcome)


def test_import_fails_without_a_minor_version(run_python):
    result = run_python("""
        import sys, types
        sys.version_info = types.SimpleNamespace(major=3)
        import tidewright_core
    """)
    assert result.returncode != 0
    assert "AttributeError" in result.stderr


GRAMMAR_DOC = "`grammar`: the grammar read, \"3.12\", \"3.13\" or \"3.14\" (None: PYTHON_GRAMMAR)."
SIGNATURES = {
    "check_source": ("(path, raw, settings, *, grammar=None)",
                     "Check one file's bytes; `settings` is a tidewright.models.Settings.\n"
                     "None means: check this file with the Python engine (see `finish`).\n" + GRAMMAR_DOC),
    "check_files": ("(paths, settings, jobs=0, *, grammar=None)",
                    "Read and check many files in parallel (`jobs` threads, 0 = one per\n"
                    "core); an unreadable file raises OSError.\n" + GRAMMAR_DOC),
    "lint_files": ("(snapshots, select, ignore, jobs=0, *, grammar=None)",
                   "Lint (path, bytes) snapshots in parallel (`jobs` threads, 0 = one per\n"
                   "core). A file that does not compile gives None, so the caller can take\n"
                   "CPython's exact refusal from the Python engine.\n" + GRAMMAR_DOC),
    "format_text": ("(text, path, width=None, hug=False, notebook=False, *, grammar=None)",
                    "Format decoded source (or notebook JSON when `notebook`), or None when\n"
                    "it cannot be formatted (the caller then reports the Python engine's\n"
                    "exact refusal).\n" + GRAMMAR_DOC),
}


@pytest.mark.parametrize("name", SIGNATURES)
def test_signatures_and_docstrings(name):
    function = getattr(core, name)
    signature, doc = SIGNATURES[name]
    assert str(inspect.signature(function)) == signature
    assert function.__doc__ == doc


def test_check_source_accepts_keywords_and_bytes_subclasses(settings):
    class Raw(bytes):
        pass

    assert core.check_source(raw=Raw(UNDECODABLE), settings=settings, path="a.py") == [TW002_ROW]


@pytest.mark.parametrize("path, raw, named", [
    (b"a.py", UNDECODABLE, "'path'"),
    (None, UNDECODABLE, "'path'"),
    ("a.py", bytearray(UNDECODABLE), "'raw'"),
    ("a.py", memoryview(UNDECODABLE), "'raw'"),
    ("a.py", "x = 1\n", "'raw'"),
    (1, "x = 1\n", "'path'"),  # the first bad argument is reported
])
def test_check_source_argument_types(settings, path, raw, named):
    with pytest.raises(TypeError, match=named):
        core.check_source(path, raw, settings)


@pytest.mark.parametrize("change, error", [
    ({"line_length": -1}, OverflowError),
    ({"main_max_lines": 2**64}, OverflowError),
    ({"function_max_lines": "50"}, TypeError),
    ({"function_preferred_lines": 4.0}, TypeError),
    ({"profile": None}, TypeError),
    ({"select": "TW"}, TypeError),
    ({"ignore": ["TW1", 2]}, TypeError),
    ({"select": {"TW"}}, TypeError),
    ({"select": iter(["TW"])}, TypeError),
])
def test_bad_settings_raise_before_any_work(change, error):
    settings = Settings()
    vars(settings).update(change)
    with pytest.raises(error):
        core.check_source("a.py", UNDECODABLE, settings)


@pytest.mark.parametrize("change", [
    {"line_length": 2**64 - 1}, {"line_length": 0}, {"line_length": True},
    {"select": ("TW",)}, {"select": []}, {"ignore": ["TW"]}, {"profile": "anything"},
])
def test_unusual_but_valid_settings(change):
    settings = Settings()
    vars(settings).update(change)
    assert core.check_source("a.py", UNDECODABLE, settings) == [TW002_ROW]


class Recorder:
    """A settings object that records the attributes read and fails at one of them."""

    VALUES = {"profile": "default", "line_length": 100, "function_preferred_lines": 40,
              "function_max_lines": 80, "main_max_lines": 40, "select": ["TW"], "ignore": []}

    def __init__(self, missing=None, bad=None):
        self.read = []
        self.missing = missing
        self.bad = bad

    def __getattr__(self, name):
        self.read.append(name)
        if name == self.missing:
            raise AttributeError(name)
        if name == self.bad:
            return -5
        return self.VALUES[name]


def test_settings_are_read_in_order_and_stop_at_the_first_failure():
    order = list(Recorder.VALUES)
    complete = Recorder()
    core.check_source("a.py", UNDECODABLE, complete)
    assert complete.read == order

    missing = Recorder(missing="function_max_lines")
    with pytest.raises(AttributeError):
        core.check_source("a.py", UNDECODABLE, missing)
    assert missing.read == order[:order.index("function_max_lines") + 1]

    bad = Recorder(bad="line_length")
    with pytest.raises(OverflowError):
        core.check_source("a.py", UNDECODABLE, bad)
    assert bad.read == order[:2]


def test_path_and_raw_are_converted_before_the_settings():
    recorder = Recorder()
    with pytest.raises(TypeError, match="'raw'"):
        core.check_source("a.py", bytearray(), recorder)
    assert recorder.read == []


@pytest.mark.parametrize("raw", [UNDECODABLE, b"# coding: latin-1\nx = 1\n", b"x = '\xe9'\n"])
def test_undecodable_bytes_give_tw002_whatever_is_selected(raw):
    settings = Settings(select=[], ignore=["TW"])
    assert core.check_source("a.py", raw, settings) == [TW002_ROW]


@pytest.fixture
def host(monkeypatch):
    """Replaces the host fallback; records its calls and answers `host.answer`."""

    class Host:
        answer = None
        calls = []

        def __call__(self, text, path):
            self.calls.append((text, path))
            if isinstance(self.answer, BaseException):
                raise self.answer
            return self.answer

    fake = Host()
    monkeypatch.setattr(tidewright.validation, "compile_error_tuple", fake)
    return fake


def test_refused_file_takes_the_hosts_tw001_row(host):
    host.answer = (3, 5, "invalid syntax")
    settings = Settings(select=[], ignore=["TW001"])
    rows = core.check_source("a.py", b"x = 1\x00\n", settings)
    assert rows == [("a.py", 3, 5, "TW001", "error", "invalid syntax")]
    assert host.calls == [("x = 1\x00\n", "a.py")]


def test_refused_file_and_host_none_gives_none(host):
    host.answer = None
    assert core.check_source("a.py", b"x = 1\x00\n", Settings()) is None
    assert len(host.calls) == 1


def test_host_gets_the_decoded_text_without_bom(host):
    host.answer = (1, 1, "m")
    core.check_source("b.py", b"\xef\xbb\xbfx = (\x00", Settings())
    assert host.calls == [("x = (\x00", "b.py")]


@pytest.mark.parametrize("answer, error", [
    ([3, 5, "invalid syntax"], TypeError),
    ((3, 5), TypeError),
    ((3, 5, "m", "extra"), TypeError),
    (("3", 5, "m"), TypeError),
    ((3, -5, "m"), OverflowError),
    ((3, 5, b"m"), TypeError),
    ("3:5: m", TypeError),
])
def test_malformed_host_answers(host, answer, error):
    host.answer = answer
    with pytest.raises(error):
        core.check_source("a.py", b"x\x00", Settings())


def test_host_exceptions_pass_through_unchanged(host):
    class HostTrouble(Exception):
        pass

    trouble = HostTrouble("from the host")
    host.answer = trouble
    with pytest.raises(HostTrouble) as caught:
        core.check_source("a.py", b"x\x00", Settings())
    assert caught.value is trouble


def test_host_module_import_failure_passes_through(monkeypatch):
    monkeypatch.setitem(sys.modules, "tidewright.validation", None)
    with pytest.raises(ImportError):
        core.check_source("a.py", b"x\x00", Settings())


def test_host_answer_may_be_a_tuple_subclass(host):
    import collections

    Error = collections.namedtuple("Error", "line column message")
    host.answer = Error(2, 0, "unexpected indent")
    assert core.check_source("a.py", b"x\x00", Settings()) == [
        ("a.py", 2, 0, "TW001", "error", "unexpected indent")]


def test_real_host_reports_cpythons_message():
    source = "x = 1\x00\n"
    try:
        compile(source, "a.py", "exec")
    except (SyntaxError, ValueError) as error:
        message = error.msg if isinstance(error, SyntaxError) else str(error)
    rows = core.check_source("a.py", source.encode(), Settings())
    assert rows == [("a.py", 1, 1, "TW001", "error", message)]


def test_paths_with_lone_surrogates_come_back_unchanged(host):
    path = "caf\udce9.py"  # a file name that was not UTF-8, decoded with surrogateescape
    assert core.check_source(path, UNDECODABLE, Settings()) == [(path,) + TW002_ROW[1:]]
    host.answer = (1, 1, "m")
    core.check_source(path, b"\x00", Settings())
    assert host.calls[0][1] == path


def test_concurrent_calls_from_python_threads(settings):
    inputs = [(f"f{i}.py", UNDECODABLE if i % 2 else b"# coding: cp1252\n") for i in range(64)]
    results = {}

    def work(k):
        for path, raw in inputs:
            results[(k, path)] = core.check_source(path, raw, settings)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for (k, path), rows in results.items():
        assert rows == [(path,) + TW002_ROW[1:]]
    assert len(results) == 8 * len(inputs)


def test_thread_that_cannot_start_raises(run_python):
    result = run_python("""
        import resource
        import tidewright_core
        from tidewright.models import Settings
        settings = Settings()
        with open("/proc/self/status") as status:
            size = next(int(l.split()[1]) * 1024 for l in status if l.startswith("VmSize"))
        # Too little address space left for a 64 MiB stack.
        resource.setrlimit(resource.RLIMIT_AS, (size + (16 << 20), resource.RLIM_INFINITY))
        try:
            tidewright_core.check_source("a.py", b"\\xff", settings)
        except RuntimeError as error:
            print(error)
    """)
    if "AddressSanitizer" in result.stderr:
        pytest.skip("address-space limits do not combine with the sanitizer")
    assert result.stdout.startswith("an analysis thread can be started: "), result.stdout + result.stderr
