"""Every example of a rule's explanation run through the engine: the "Example" block
reports the rule's code, the "Fixed" block does not; the example of a code that is never
reported is a file the core refuses (CPython does not compile it)."""

import pytest

import tidewright_core as core
from tidewright import registry
from tidewright.models import Settings
from tidewright.rule_help import code_block

# Limits that let a short example exceed them; the rule pages name them too.
LIMITS = {
    "TW501": {"function_preferred_lines": 3},
    "TW502": {"function_preferred_lines": 2, "function_max_lines": 3},
    "TW503": {"main_max_lines": 2},
}


def examples():
    cases = []
    for rule in registry.rules():
        sections = registry.explanation_sections(rule.explanation or "")
        bad, good = code_block(sections.get("Example")), code_block(sections.get("Fixed"))
        if bad is not None:
            cases.append(pytest.param(rule, bad, good, id=rule.code))
    return cases


def codes_reported(rule, text):
    """The codes of the rows for `text` with only `rule` selected; None when refused."""
    raw = text.encode("latin-1" if "coding: latin-1" in text else "utf-8")
    if rule.command == "check":
        profile = "strict" if rule.strict_only else "default"
        settings = Settings(profile=profile, select=[rule.code], **LIMITS.get(rule.code, {}))
        rows = core.check_source("example.py", raw, settings)
    else:
        [rows] = core.lint_files([("example.py", raw)], [rule.code], [], jobs=1)
    return None if rows is None else [row[3] for row in rows]


def test_every_reportable_rule_has_examples():
    have = {case.id for case in examples()}
    missing = [r.code for r in registry.rules() if r.never is None and r.code != "TW000" and r.code not in have]
    assert missing == []


@pytest.mark.parametrize("rule, bad, good", examples())
def test_examples(rule, bad, good):
    reported = codes_reported(rule, bad)
    if rule.never:
        assert reported is None, "the example of a never-reported code is a file CPython refuses"
        return
    assert reported and set(reported) == {rule.code}
    assert good is not None, "a reportable rule shows its fixed form"
    assert rule.code not in codes_reported(rule, good)
