"""The rule registry against the code and the golden cases: every code the engine can
report is in it, every code in it is reported by some golden case (or says why it never
is), and every golden row carries the registry's severity and a message of the
registry's template."""

import pathlib
import re

import pytest

from tidewright import registry

ROOT = pathlib.Path(__file__).resolve().parents[2]
CODE = re.compile(r'"((?:TW|TC)\d{3}|[FEW]\d{3})"')
# rules golden rows: "line:column: CODE severity message"; lint rows: "line:column CODE message"
RULES_ROW = re.compile(r"^\d+:\d+: (\S+) (error|warning) (.*)$")
LINT_ROW = re.compile(r"^\d+:\d+ (\S+) (.*?)(?: \[also \d+\])?$")

# Reportable, but by no golden file: the engine reports it only when it faults
# (tests/cpp/analysis_test.cpp provokes it through a rule that throws).
NO_GOLDEN = {"TW000"}


def source_codes():
    """Every code written as a literal in the engine's and the CLI's sources."""
    found = {}
    for path in sorted((ROOT / "src").rglob("*")):
        if path.suffix in (".cpp", ".h"):
            for code in CODE.findall(path.read_text(encoding="utf-8")):
                found.setdefault(code, path.relative_to(ROOT).as_posix())
    return found


def golden_rows():
    """(file, code, severity or None, message) of every golden row."""
    rows = []
    for path in sorted((ROOT / "tests" / "golden").rglob("*.rows")):
        for line in path.read_text(encoding="utf-8").splitlines():
            if match := RULES_ROW.match(line):
                rows.append((path.name, match[1], match[2], match[3]))
            elif match := LINT_ROW.match(line):
                rows.append((path.name, match[1], None, match[2]))
    return rows


def template_pattern(template):
    """A template's {placeholders} as "any text", the rest literally."""
    parts = re.split(r"\{[a-z_]*\}", template)
    return re.compile(".+".join(re.escape(part) for part in parts), re.DOTALL)


def test_every_code_in_the_sources_is_in_the_registry():
    unknown = {code: where for code, where in source_codes().items() if registry.rule(code) is None}
    assert unknown == {}


def test_every_reportable_code_is_reported_by_a_golden_case():
    reported = {code for _file, code, _severity, _message in golden_rows()}
    missing = [r.code for r in registry.rules() if r.never is None and r.code not in reported | NO_GOLDEN]
    assert missing == []
    never_reported = [r.code for r in registry.rules() if r.never is not None and r.code in reported]
    assert never_reported == []


def test_golden_rows_follow_the_registry():
    wrong = []
    for file, code, severity, message in golden_rows():
        rule = registry.rule(code)
        if code == "TW001":  # CPython's own wording
            continue
        if severity is not None and severity != rule.severity:
            wrong.append((file, code, severity))
        if not any(template_pattern(t).fullmatch(message) for t in (rule.message, *rule.variants)):
            wrong.append((file, code, message))
    assert wrong == []


def test_facts_are_complete_and_distinct():
    rules = registry.rules()
    for facet in ("name", "summary"):
        values = [getattr(r, facet) for r in rules]
        assert len(set(values)) == len(values), f"each code has its own {facet}"
    for r in rules:
        assert re.fullmatch(r"[a-z0-9]+(-[a-z0-9]+)*", r.name), r.code
        assert r.severity in ("error", "warning"), r.code
        assert set(r.profiles) <= {"default", "strict"} and r.profiles, r.code
        assert r.message is not None or r.never is not None, r.code
        assert (r.peer is not None) == (r.code[0] in "FEW"), r.code
        assert r.summary.endswith(".") and "\n" not in r.summary, r.code


@pytest.mark.parametrize("code, severity, always, strict_only", [
    ("TW000", "error", True, False),
    ("TW001", "error", True, False),
    ("TW002", "error", True, False),
    ("TW101", "error", False, False),
    ("TW102", "warning", False, False),
    ("TW203", "warning", False, True),
    ("TW204", "warning", False, False),
    ("TW207", "warning", False, True),
    ("TW502", "error", False, False),
    ("TW503", "error", False, False),
    ("TC202", "warning", False, False),
    ("F401", "warning", False, False),
])
def test_known_facts(code, severity, always, strict_only):
    rule = registry.rule(code)
    assert (rule.severity, rule.always, rule.strict_only) == (severity, always, strict_only)


def test_known_codes_serve_selector_checks():
    codes = registry.known_codes()
    assert codes == sorted(codes)
    assert {"TW000", "TC101", "F401", "E741", "F621"} <= set(codes)
    assert registry.matching("TW20") == ["TW201", "TW202", "TW203", "TW204", "TW205", "TW206", "TW207"]
    assert registry.matching("X") == []
    assert registry.rule("f401").code == "F401"


@pytest.mark.parametrize("codes, text", [
    (["TW203", "TW205", "TW206", "TW207"], "TW203, TW205-TW207"),
    (["TW002", "TW000", "TW001"], "TW000-TW002"),
    (["E711"], "E711"),
    (["TW109", "TW110"], "TW109, TW110"),
])
def test_code_ranges(codes, text):
    assert registry.code_ranges(codes) == text


def test_defaults_are_the_settings_defaults():
    from tidewright.models import Settings
    limits = registry.defaults()
    settings = Settings()
    assert (settings.line_length, settings.function_preferred_lines, settings.function_max_lines,
            settings.main_max_lines) == (limits["line-length"], limits["function-preferred-lines"],
                                         limits["function-max-lines"], limits["main-max-lines"])
    assert limits["function-preferred-lines"] <= limits["function-max-lines"]
