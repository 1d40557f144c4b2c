"""MkDocs hooks: the pages that come from the code rather than from prose. One page per
rule code and the rule index from the rule registry, the command-line reference from
the CLI's own help, and the configuration reference's table checked against the keys
the configuration reader knows, its default limits filled in from the registry. The native core must be importable (its registry is
the source): build it first and put it on PYTHONPATH with python/."""

import argparse
import io
import re
from contextlib import redirect_stdout

from mkdocs.exceptions import PluginError
from mkdocs.structure.files import File

from tidewright import cli, config, registry, rule_help

FAMILIES = {
    "driver": "The analysis itself",
    "layout": "Lines, layout and size",
    "naming": "Names",
    "docstrings": "Docstrings",
    "annotations": "Annotations",
    "correctness": "Correctness",
    "bindings": "Lexical bindings",
    "compound": "Compound statements",
    "imports": "Import position",
    "style": "Style of expressions and names",
    "scope": "Names and scopes",
    "syntax": "Format strings, literals and other syntax checks",
}


def on_files(files, config):
    for rule in registry.rules():
        page = linked_codes(rule_help.as_markdown(rule), rule.code)
        files.append(File.generated(config, f"rules/{rule.code}.md", content=page))
    files.append(File.generated(config, "rules/index.md", content=rule_index()))
    files.append(File.generated(config, "cli.md", content=cli_reference()))
    return files


def on_page_markdown(markdown, page, config, files):
    if page.file.src_uri == "configuration.md":
        check_configuration_keys(markdown)
        return re.sub(r"<!-- default ([a-z-]+) -->", lambda m: str(registry.defaults()[m[1]]), markdown)
    return markdown


def linked_codes(markdown, own):
    """Codes named in backticks become links to their pages (the page's own code stays
    text); code blocks are left alone."""
    known = set(registry.known_codes())
    parts = markdown.split("```")
    for i in range(0, len(parts), 2):  # outside fenced blocks
        parts[i] = re.sub(r"`([A-Z]{1,2}\d{3})`",
                          lambda m: f"[`{m[1]}`]({m[1]}.md)" if m[1] in known and m[1] != own else m[0], parts[i])
    return "```".join(parts)


def rule_index():
    lines = ["# Rules", "",
             "Every code tidewright reports. `tidewright check` reports the `TW` codes, `tidewright lint` "
             "the others; `tidewright rule CODE` prints a code's page in the terminal.", ""]
    unknown = sorted({r.family for r in registry.rules()} - FAMILIES.keys())
    if unknown:
        raise PluginError(f"families without a heading: {', '.join(unknown)}")
    for family, heading in FAMILIES.items():
        members = [r for r in registry.rules() if r.family == family]
        if not members:
            continue
        lines += [f"## {heading}", "", "| Code | Name | Severity | What it reports |", "|---|---|---|---|"]
        for r in members:
            note = " (strict profile)" if r.strict_only else " (never reported)" if r.never else ""
            lines.append(f"| [{r.code}]({r.code}.md) | {r.name} | {r.severity} | {r.summary}{note} |")
        lines.append("")
    return "\n".join(lines)


def help_text(parser):
    out = io.StringIO()
    with redirect_stdout(out):
        parser.print_help()
    return out.getvalue()


def cli_reference():
    top = cli.parser()
    lines = ["# Command line", "",
             "`tidewright` has four commands. This page is their own `--help`.", "",
             "```text", help_text(top).rstrip(), "```", ""]
    subparsers = next(a for a in top._actions if isinstance(a, argparse._SubParsersAction))
    for name, parser in subparsers.choices.items():
        lines += [f"## tidewright {name}", "", "```text", help_text(parser).rstrip(), "```", ""]
    return "\n".join(lines)


def check_configuration_keys(markdown):
    """Every key the reader accepts is documented, and nothing else is."""
    documented = {line.split("`")[1] for line in markdown.splitlines() if line.startswith("| `")}
    if documented != set(config.KNOWN_KEYS):
        raise PluginError(f"configuration.md documents {sorted(documented)}, "
                          f"the reader knows {sorted(config.KNOWN_KEYS)}")
