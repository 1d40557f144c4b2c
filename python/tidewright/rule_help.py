"""`tidewright rule`: what a code reports, why it matters, an example and its fix, and how
to silence it, as text or JSON, read from the rule registry."""

import json

from tidewright import registry

def selector_note(rule):
    """How the code is selected, in one sentence."""
    if rule.never:
        return f"Never reported: {rule.never}"
    if rule.always:
        return "Always reported: selection, ignore and noqa comments do not remove it."
    command = f"tidewright {rule.command}"
    if rule.strict_only:
        return f"Reported by `{command}` in the strict profile only (`profile = \"strict\"`)."
    return f"Reported by `{command}`."


def suppression(rule):
    """How to silence the code: a line comment, the configuration, or not at all."""
    if rule.always or rule.never:
        return None
    return (f"Add `# noqa: {rule.code}` to the line, add \"{rule.code}\" to `ignore` in "
            f"`[tool.tidewright]` (or `--ignore {rule.code}`), or list it under "
            f"`per-file-ignores` for some files.")


def peer_note(rule):
    if not rule.peer:
        return None
    return f"Follows {rule.peer}'s {rule.code}; the message is worded our own way."


def as_markdown(rule):
    """The whole page of a code (Markdown): facts, explanation, suppression."""
    lines = [f"# {rule.code}: {rule.name}", "", rule.summary, ""]
    facts = [f"Severity: {rule.severity}", f"Family: {rule.family}",
             f"Profiles: {', '.join(rule.profiles)}", f"Fix: {FIX_WORDS[rule.fix]}"]
    lines += [f"- {fact}" for fact in facts]
    if rule.message:
        lines.append(f"- Message: \"{rule.message}\"")
    lines += ["", selector_note(rule)]
    note = peer_note(rule)
    if note:
        lines += ["", note]
    if rule.explanation:
        lines += ["", rule.explanation.rstrip()]
    how = suppression(rule)
    if how:
        lines += ["", "## How to suppress", "", how]
    return "\n".join(lines) + "\n"


FIX_WORDS = {
    "safe": "safe (made by lint --fix)",
    "unsafe": "unsafe (made only with lint --fix --unsafe-fixes)",
    "none": "none",
}


def as_object(rule):
    sections = registry.explanation_sections(rule.explanation or "")
    return {
        "code": rule.code,
        "name": rule.name,
        "family": rule.family,
        "severity": rule.severity,
        "profiles": list(rule.profiles),
        "always": rule.always,
        "message": rule.message,
        "summary": rule.summary,
        "peer": rule.peer,
        "never": rule.never,
        "fix": rule.fix,
        "explanation": rule.explanation,
        "example": code_block(sections.get("Example")),
        "fixed": code_block(sections.get("Fixed")),
        "suppression": suppression(rule),
        "url": registry.help_uri(rule.code),
    }


def code_block(section):
    """The Python code of a section's first fenced block, or None."""
    if not section or "```python\n" not in section:
        return None
    body = section.split("```python\n", 1)[1]
    return body.split("```", 1)[0]


def render(rules, output_format):
    if output_format == "json":
        objects = [as_object(rule) for rule in rules]
        return json.dumps(objects if len(objects) != 1 else objects[0], indent=2, ensure_ascii=False) + "\n"
    return "\n".join(as_markdown(rule) for rule in rules)


def render_all(output_format):
    """Every code: a table of code, name and summary as text; all of them as JSON."""
    rules = registry.rules()
    if output_format == "json":
        return json.dumps([as_object(rule) for rule in rules], indent=2, ensure_ascii=False) + "\n"
    width = max(len(rule.name) for rule in rules)
    lines = []
    for rule in rules:
        mark = " (never reported)" if rule.never else " (strict)" if rule.strict_only else ""
        lines.append(f"{rule.code:<6} {rule.name:<{width}}  {rule.summary}{mark}")
    return "\n".join(lines) + "\n"


def unknown(code):
    """The message for a code the registry does not know, naming the closest ones."""
    import difflib
    close = difflib.get_close_matches(code.upper(), registry.known_codes(), n=3, cutoff=0.6)
    hint = f"; did you mean {', '.join(close)}?" if close else "; `tidewright rule --all` lists every code"
    return f"unknown rule code '{code}'{hint}"
