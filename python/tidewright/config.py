"""The `[tool.tidewright]` table of the nearest pyproject.toml.

Keys (kebab-case, all optional):

    select, ignore          lists of code prefixes
    profile                 "default" or "strict"
    line-length, function-preferred-lines, function-max-lines, main-max-lines
                            non-negative integers (the limits of TW101, TW501-TW503)
    format-width            wrap width of `tidewright format`, 40 to 200 (none: no wrapping)
    max-file-size           larger files (in bytes) are reported, not read (default 64 MiB)
    exclude                 glob patterns of files and folders to skip, relative to
                            the folder of the pyproject.toml (added to the built-in list)
    per-file-ignores        a table: glob pattern -> list of code prefixes ignored in
                            the files that match it
    target-version          "py312", "py313" or "py314": the Python version the files
                            are read as (else the lowest `requires-python` allows,
                            else the running interpreter's)
    cache-dir               the folder of the result cache, relative to the folder of
                            the pyproject.toml (default .tidewright_cache)

Command-line flags win over the file.
"""

import os
import tomllib
from dataclasses import dataclass, field
from fnmatch import fnmatchcase

from tidewright.codes import selector_problem
from tidewright.target import TARGETS

SIZE_KEYS = ("line-length", "function-preferred-lines", "function-max-lines", "main-max-lines")
LIST_KEYS = ("select", "ignore", "exclude", "fixable", "unfixable")
KNOWN_KEYS = (*LIST_KEYS, "profile", *SIZE_KEYS, "format-width", "max-file-size", "per-file-ignores",
              "target-version", "cache-dir")
MAX_SIZE = 2**64 - 1  # the largest limit the core takes


class ConfigError(Exception):
    """A configuration file that cannot be used (exit status 2)."""


@dataclass
class Config:
    path: str | None = None  # the pyproject.toml read, if any
    root: str = "."  # the folder that patterns are relative to
    values: dict = field(default_factory=dict)  # the keys as given, validated
    requires_python: str | None = None  # [project] requires-python of the project, if given

    def get(self, key, default=None):
        return self.values.get(key, default)

    def per_file_ignores(self, path):
        """The code prefixes ignored in `path` by `per-file-ignores`."""
        table = self.values.get("per-file-ignores", {})
        if not table:
            return []
        rel, name = relative(path, self.root), os.path.basename(path)
        codes = []
        for pattern, ignored in table.items():
            if matches(pattern, rel, name):
                codes.extend(ignored)
        return codes


def relative(path, root):
    """`path` relative to `root`, with forward slashes (the path itself when it lies
    outside `root`)."""
    absolute = os.path.abspath(path)
    try:
        rel = os.path.relpath(absolute, root)
    except ValueError:  # another drive
        rel = absolute
    if rel.startswith(".."):
        rel = absolute
    return rel.replace(os.sep, "/")


def matches(pattern, rel, name):
    """A glob pattern matches a path when it matches the whole relative path, a
    leading part of it (a folder), or the last component alone."""
    pattern = pattern.rstrip("/")
    if pattern.startswith("./"):
        pattern = pattern[2:]
    if fnmatchcase(name, pattern) or fnmatchcase(rel, pattern):
        return True
    parts = rel.split("/")
    return any(fnmatchcase("/".join(parts[:i]), pattern) for i in range(1, len(parts)))


def find_pyproject(start, wanted=None):
    """The nearest pyproject.toml at or above `start` that `wanted` accepts (by default:
    that has a [tool.tidewright] table), or None."""
    wanted = wanted or _has_table
    folder = os.path.abspath(start)
    if not os.path.isdir(folder):
        folder = os.path.dirname(folder)
    while True:
        candidate = os.path.join(folder, "pyproject.toml")
        if os.path.isfile(candidate) and wanted(candidate):
            return candidate
        parent = os.path.dirname(folder)
        if parent == folder:
            return None
        folder = parent


def _has_table(path):
    try:
        return "tidewright" in _read(path).get("tool", {})
    except ConfigError:
        return True  # a broken file near the code is reported, not stepped over


def _read(path):
    try:
        with open(path, "rb") as handle:
            return tomllib.load(handle)
    except OSError as error:
        raise ConfigError(f"{path}: cannot be read: {error.strerror or error}") from None
    except tomllib.TOMLDecodeError as error:
        raise ConfigError(f"{path}: not valid TOML: {error}") from None
    except RecursionError:
        raise ConfigError(f"{path}: not read: arrays or tables nested too deeply") from None


def _requires_python(document):
    value = document.get("project", {}).get("requires-python") if isinstance(document.get("project"), dict) else None
    return value if isinstance(value, str) else None


def load(path):
    """The validated [tool.tidewright] table of the pyproject.toml at `path`."""
    document = _read(path)
    table = document.get("tool", {}).get("tidewright", {})
    where = f"{path}: [tool.tidewright]"
    if not isinstance(table, dict):
        raise ConfigError(f"{where} must be a table")
    values = {}
    for key, value in table.items():
        if key not in KNOWN_KEYS:
            known = ", ".join(KNOWN_KEYS)
            raise ConfigError(f"{where}: unknown key '{key}' (known keys: {known})")
        values[key] = _check(where, key, value)
    return Config(path=path, root=os.path.dirname(os.path.abspath(path)), values=values,
                  requires_python=_requires_python(document))


def _check(where, key, value):
    if key in LIST_KEYS:
        if not isinstance(value, list) or not all(isinstance(item, str) for item in value):
            raise ConfigError(f"{where}: '{key}' must be a list of strings, e.g. {key} = [\"TW1\"]")
        if key != "exclude":
            _check_selectors(where, key, value)
        return value
    if key == "target-version":
        if value not in TARGETS:
            raise ConfigError(f"{where}: 'target-version' must be one of {', '.join(TARGETS)}, not {value!r}")
        return value
    if key == "cache-dir":
        if not isinstance(value, str) or not value or "\0" in value:
            raise ConfigError(f"{where}: 'cache-dir' must be the name of a folder, not {value!r}")
        return value
    if key == "profile":
        if value not in ("default", "strict"):
            raise ConfigError(f"{where}: 'profile' must be \"default\" or \"strict\", not {value!r}")
        return value
    if key in SIZE_KEYS or key in ("format-width", "max-file-size"):
        if not isinstance(value, int) or isinstance(value, bool) or value < 0:
            raise ConfigError(f"{where}: '{key}' must be a non-negative integer, not {value!r}")
        if value > MAX_SIZE:
            raise ConfigError(f"{where}: '{key}' is too large (at most {MAX_SIZE})")
        if key == "format-width" and not 40 <= value <= 200:
            raise ConfigError(f"{where}: 'format-width' must be from 40 to 200, not {value!r}")
        return value
    # per-file-ignores
    if not isinstance(value, dict) or not all(
        isinstance(codes, list) and all(isinstance(code, str) for code in codes) for codes in value.values()
    ):
        raise ConfigError(f"{where}: 'per-file-ignores' must map glob patterns to lists of codes, "
                          "e.g. \"tests/*\" = [\"TW5\"]")
    for pattern, codes in value.items():
        _check_selectors(where, f"per-file-ignores \"{pattern}\"", codes)
    return value


def _check_selectors(where, key, selectors):
    for selector in selectors:
        problem = selector_problem(selector)
        if problem is not None:
            raise ConfigError(f"{where}: '{key}': {problem}")


def discover(paths, explicit=None, isolated=False):
    """The configuration for a run over `paths`: the file named by `--config`, else the
    nearest pyproject.toml with a [tool.tidewright] table above the paths' common
    folder (the current folder for standard input), else the built-in defaults."""
    if isolated:
        return Config(root=os.getcwd())
    if explicit:
        return load(explicit)
    real = [os.path.abspath(p) for p in paths if p != "-"]
    try:
        start = os.path.commonpath(real) if real else os.getcwd()
    except ValueError:  # different drives
        start = os.getcwd()
    found = find_pyproject(start)
    if found:
        return load(found)
    # No configuration: the project's requires-python still says which Python it is for.
    project = find_pyproject(start, os.path.isfile)
    requires = None
    if project:
        try:
            requires = _requires_python(_read(project))
        except ConfigError:
            requires = None  # a file that is not ours to judge
    return Config(root=os.getcwd(), requires_python=requires)
