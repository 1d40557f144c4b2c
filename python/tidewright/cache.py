"""The result cache of check, lint and format --check: what a file gave last time,
answered again without the work when nothing that decides the answer has changed.

An entry's key is a digest of the file's name and bytes (the name is in every finding
and decides per-file-ignores) and of everything else the answer depends on: the
command, its resolved settings and configuration, the grammar, the versions of the
tool and its core, and the size and time of every file of the host package and the
native core (so a rebuilt core never answers from an older one's entries).

Entries are written whole through a temporary file and a rename, so a concurrent run
reads an old entry, no entry or a whole new one. An entry holds its own key and is
checked when read: a damaged, truncated or foreign file is a miss, never an answer.
Only answers that were all findings are kept: a file for which anything was said on
standard error (cannot be read, an internal fault, a note) is worked out every time.
The folder is kept below a size: when a run has added entries and the folder holds
too many, the oldest go.
"""

import hashlib
import json
import os
from contextlib import contextmanager, nullcontext

import tidewright
from tidewright import safe_io

DEFAULT_FOLDER = ".tidewright_cache"
ENTRIES = "entries"
MAX_ENTRIES = 100_000  # past either limit the oldest entries go, down to PRUNED_SHARE of it
MAX_BYTES = 256 * 1024 * 1024
PRUNED_SHARE = 0.8
FAULT = "TW000"  # an internal fault (memory running out, say) is never kept: it may pass


class NoCache:
    """The cache switched off: every file is worked out."""

    def get(self, name, raw):
        return None

    def recording(self, run, name, raw):
        return nullcontext()

    def put(self, name, raw, value):
        pass

    def close(self):
        pass


class Cache:
    def __init__(self, folder, context, valid):
        """`context`: JSON-able description of everything besides the file that decides
        the answer; `valid`: whether a stored value has the shape of an answer."""
        self.folder = folder
        self.entries = os.path.join(folder, ENTRIES)
        self.valid = valid
        self.added = 0
        text = json.dumps([tidewright.__version__, _code_fingerprint(), context], sort_keys=True, default=str)
        self.context = hashlib.sha256(text.encode()).digest()

    def _key(self, name, raw):
        digest = hashlib.sha256(self.context)
        encoded = name.encode("utf-8", "surrogateescape")
        digest.update(len(encoded).to_bytes(8, "little"))
        digest.update(encoded)
        digest.update(raw)
        return digest.hexdigest()

    def _path(self, key):
        return os.path.join(self.entries, key[:2], key[2:])

    def get(self, name, raw):
        """The stored answer for the file, or None."""
        key = self._key(name, raw)
        try:
            with open(self._path(key), "rb") as handle:
                entry = json.loads(handle.read())
        except (OSError, ValueError):
            return None
        if not isinstance(entry, dict) or entry.get("key") != key or "value" not in entry:
            return None
        value = entry["value"]
        return value if self.valid(value) else None

    def put(self, name, raw, value):
        key = self._key(name, raw)
        path = self._path(key)
        data = json.dumps({"key": key, "value": value}, separators=(",", ":")).encode()
        try:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            safe_io.write_whole(path, data)
        except OSError:
            return  # a cache that cannot be written only costs time
        self.added += 1

    @contextmanager
    def recording(self, run, name, raw):
        """Keeps the findings the block reports for the file, when it says nothing else
        and none of them is an internal fault."""
        said = run.said
        run.recorded = []
        try:
            yield
            rows = run.recorded
        finally:
            run.recorded = None
        if run.said == said and not any(row[3] == FAULT for row in rows):
            self.put(name, raw, [list(row) for row in rows])

    def close(self):
        """Prunes the folder when this run added entries."""
        if self.added:
            prune(self.entries, MAX_ENTRIES, MAX_BYTES)


def _code_fingerprint():
    """Size and modification time of the host package's files and of the native core."""
    import tidewright_core
    files = [tidewright_core.__file__]
    package = os.path.dirname(tidewright.__file__)
    for folder, _, names in os.walk(package):
        files.extend(os.path.join(folder, name) for name in sorted(names) if name.endswith(".py"))
    found = []
    for path in files:
        try:
            info = os.stat(path)
        except OSError:
            continue
        found.append((os.path.relpath(path, package), info.st_size, info.st_mtime_ns))
    return [tidewright_core.__version__, found]


def prune(entries, max_entries, max_bytes):
    """Removes the oldest entries (by modification time) while there are more than
    `max_entries` or they hold more than `max_bytes`, down to PRUNED_SHARE of each."""
    found = []
    try:
        for shard in os.scandir(entries):
            if shard.is_dir(follow_symlinks=False):
                for entry in os.scandir(shard.path):
                    try:
                        info = entry.stat(follow_symlinks=False)
                    except OSError:
                        continue
                    found.append((info.st_mtime_ns, info.st_size, entry.path))
    except OSError:
        return
    total = sum(size for _, size, _ in found)
    if len(found) <= max_entries and total <= max_bytes:
        return
    found.sort()
    count = len(found)
    for _, size, path in found:
        if count <= max_entries * PRUNED_SHARE and total <= max_bytes * PRUNED_SHARE:
            break
        try:
            os.unlink(path)
        except OSError:
            pass  # another run took it already
        count -= 1
        total -= size


def prepare(folder):
    """Creates the cache folder with a .gitignore that keeps it out of version control;
    the reason when it cannot."""
    try:
        os.makedirs(os.path.join(folder, ENTRIES), exist_ok=True)
        ignore = os.path.join(folder, ".gitignore")
        if not os.path.exists(ignore):
            safe_io.write_whole(ignore, b"# Made by tidewright: the cache is never committed.\n*\n")
    except OSError as error:
        return safe_io.reason(error)
    return None


def rows_valid(value):
    """Whether a stored value is a list of finding rows."""
    return isinstance(value, list) and all(_row_valid(row) for row in value)


def _row_valid(row):
    if not isinstance(row, list) or len(row) not in (6, 7):
        return False
    path, line, column, code, severity, message = row[:6]
    texts = all(isinstance(item, str) for item in (path, code, severity, message))
    numbers = all(isinstance(item, int) and not isinstance(item, bool) for item in (line, column, *row[6:]))
    return texts and numbers


def open_cache(run, args, cfg, context, valid=rows_valid):
    """The run's cache: NoCache with --no-cache, else the configured folder (default
    .tidewright_cache beside the configuration, else in the current folder)."""
    if getattr(args, "no_cache", False):
        return NoCache()
    folder = os.path.join(cfg.root, cfg.get("cache-dir", DEFAULT_FOLDER))
    problem = prepare(folder)
    if problem is not None:
        run.note(f"{folder}: the cache is not used: {problem}")
        return NoCache()
    return Cache(folder, [args.command, context, cfg.values], valid)
