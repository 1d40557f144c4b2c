"""What a run would use instead of what it finds: --statistics (findings counted per
code), --show-settings (the resolved configuration and where each value came from) and
--show-files (the files discovery selects)."""

import json

from tidewright import registry

COMMAND_LINE = "command line"
DEFAULT = "default"


def statistics(counts, output_format):
    """Findings per code, most frequent first, each with the code's name and summary."""
    entries = []
    for code, count in sorted(counts.items(), key=lambda item: (-item[1], item[0])):
        rule = registry.rule(code)
        entries.append({"code": code, "name": rule.name if rule else None, "count": count,
                        "summary": rule.summary if rule else None})
    if output_format == "json":
        return json.dumps(entries, indent=2, ensure_ascii=False) + "\n"
    if not entries:
        return ""
    width = max(len(str(entry["count"])) for entry in entries)
    name_width = max(len(entry["name"] or "") for entry in entries)
    return "".join(f"{entry['count']:>{width}}  {entry['code']:<6} {entry['name'] or '':<{name_width}}  "
                   f"{entry['summary'] or ''}\n" for entry in entries)


def origin(flag, cfg, key):
    """Where a value came from: the command line, the configuration file, or the default."""
    if flag is not None:
        return COMMAND_LINE
    if key in cfg.values:
        return cfg.path
    return DEFAULT


def toml_value(value):
    if value is None:
        return "none"
    if isinstance(value, dict):
        inner = ", ".join(f"{json.dumps(k)} = {toml_value(v)}" for k, v in value.items())
        return "{" + inner + "}"
    return json.dumps(value, ensure_ascii=False)


def show_settings(command, path, cfg, entries, output_format):
    """`entries`: (key, value, source) in the order shown."""
    if output_format == "json":
        document = {"command": command, "path": path, "configuration": cfg.path,
                    "settings": {key: {"value": value, "source": source} for key, value, source in entries}}
        return json.dumps(document, indent=2, ensure_ascii=False) + "\n"
    lines = [f"# tidewright {command}: settings for {path}",
             f"# configuration file: {cfg.path or 'none'}"]
    rendered = [(f"{key} = {toml_value(value)}", source) for key, value, source in entries]
    width = max(len(text) for text, _source in rendered)
    lines += [f"{text:<{width}}  # {source}" for text, source in rendered]
    return "\n".join(lines) + "\n"


def show_files(paths):
    return "".join(f"{path}\n" for path in paths)
