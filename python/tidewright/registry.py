"""The rule registry as the host reads it: every code the tool can report with its facts
(short name, family, severity, profiles, message, summary, explanation), and the
default limits of the own rules. The facts live once, in the native core; this module
only gives them Python shapes."""

from dataclasses import dataclass
from functools import cache


@dataclass(frozen=True)
class Rule:
    code: str  # such as "F401"
    name: str  # kebab-case, such as "unused-import"
    family: str  # the group of checks that reports it
    severity: str  # "error" or "warning"
    profiles: tuple  # the profiles in which it can be selected: "default", "strict"
    always: bool  # reported whatever the selection says
    message: str | None  # the message template; None for a code that is never reported
    variants: tuple  # other wordings of the message
    summary: str  # one line: what the code reports
    peer: str | None  # "pyflakes" or "pycodestyle" for F and E codes
    never: str | None  # why the code is never reported, when it is not
    explanation: str | None  # Markdown: what, why, examples, how to suppress
    fix: str = "none"  # "safe" (lint --fix), "unsafe" (only with --unsafe-fixes) or "none"

    @property
    def strict_only(self):
        return "default" not in self.profiles

    @property
    def command(self):
        """The command that reports it: `check` for the own rules (TW), `lint` for the rest."""
        return "check" if self.code.startswith("TW") else "lint"


def _core():
    import tidewright_core
    return tidewright_core


@cache
def rules():
    """Every code, in the registry's order (a tuple of Rule)."""
    found = []
    for entry in _core().rules():
        entry = dict(entry)
        entry["profiles"] = tuple(entry["profiles"])
        entry["variants"] = tuple(entry["variants"])
        found.append(Rule(**entry))
    return tuple(found)


@cache
def _by_code():
    return {rule.code: rule for rule in rules()}


def rule(code):
    """The Rule of `code` (exact, case-insensitive), or None."""
    return _by_code().get(code.upper())


def known_codes():
    """Every code the tool knows, sorted (including those never reported), for checking
    selectors such as --select and per-file-ignores against."""
    return sorted(_by_code())


def always_reported():
    """The codes that selection never turns off."""
    return tuple(r.code for r in rules() if r.always)


def strict_only():
    """The codes reported only in the "strict" profile."""
    return tuple(r.code for r in rules() if r.strict_only)


def matching(prefix):
    """The known codes that a selector (a code prefix) names."""
    return [code for code in known_codes() if code.startswith(prefix)]


@cache
def defaults():
    """The default limits of the own rules: configuration key -> value."""
    return dict(_core().rule_defaults())


def code_ranges(codes):
    """Codes written compactly for help texts: TW203, TW205-TW207."""
    parts = []
    run = []
    for code in sorted(codes):
        if run and code[:-1] == run[-1][:-1] and code[-1:].isdigit() and int(code[-3:]) == int(run[-1][-3:]) + 1:
            run.append(code)
            continue
        if run:
            parts.append(run[0] if len(run) == 1 else f"{run[0]}-{run[-1]}")
        run = [code]
    if run:
        parts.append(run[0] if len(run) == 1 else f"{run[0]}-{run[-1]}")
    return ", ".join(parts)


DOCUMENTATION = "https://tidewright.readthedocs.io/en/latest/rules/"


def help_uri(code):
    """The address of the code's page on the documentation site."""
    return f"{DOCUMENTATION}{code}/"


def sarif_descriptor(code):
    """The SARIF 2.1.0 reportingDescriptor of `code`: its name, descriptions, help and
    default level (only the id for a code the registry does not know)."""
    found = rule(code)
    if found is None:
        return {"id": code}
    full = found.summary
    if found.explanation:
        full = explanation_sections(found.explanation).get("What it does", full)
    help_text = f"{found.summary} Suppress with '# noqa: {found.code}'. See {help_uri(found.code)}"
    descriptor = {
        "id": found.code,
        "name": found.name,
        "shortDescription": {"text": found.summary},
        "fullDescription": {"text": full},
        "help": {"text": help_text},
        "helpUri": help_uri(found.code),
        "defaultConfiguration": {"level": "error" if found.severity == "error" else "warning"},
        "properties": {"family": found.family, "profiles": list(found.profiles)},
    }
    if found.explanation:
        descriptor["help"]["markdown"] = found.explanation
    return descriptor


def explanation_sections(text):
    """An explanation's sections: heading ("## Heading") -> its text, stripped."""
    sections = {}
    heading = None
    lines = []
    for line in text.splitlines():
        if line.startswith("## "):
            if heading is not None:
                sections[heading] = "\n".join(lines).strip()
            heading, lines = line[3:].strip(), []
        elif heading is not None:
            lines.append(line)
    if heading is not None:
        sections[heading] = "\n".join(lines).strip()
    return sections
