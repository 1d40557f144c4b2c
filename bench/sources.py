"""Real Python source for the benchmarks and the fuzz seeds, on top of the oracle's
corpora (tests/oracle/corpus.py): the standard libraries that the pyodide packages
ship, and the native interpreters' libraries with their test suites when pyenv has
them. Without the oracle's packages installed, the running interpreter's own library
serves.
"""
import os
import sys
import sysconfig
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "oracle"))
import corpus as oracle_corpus  # noqa: E402
import oracle  # noqa: E402

BENCH_VERSION = "3.13"  # the grammar whose library is measured


def _own_library():
    lib = Path(sysconfig.get_paths()["stdlib"])
    for path in sorted(lib.rglob("*.py")):
        parts = path.relative_to(lib).parts
        if parts[0] in ("site-packages", "test", "idlelib") or "__pycache__" in parts:
            continue
        try:
            yield "own/" + "/".join(parts), path.read_text("utf-8")
        except (UnicodeDecodeError, OSError):
            continue


def bench_sources():
    """(name, text) of the library to measure: pyodide's 3.13 library, else the native
    3.13 library, else this interpreter's."""
    if oracle.node_modules_ready():
        return list(oracle_corpus.pyodide_stdlib(BENCH_VERSION))
    if oracle_corpus.native_lib_available(BENCH_VERSION):
        return list(oracle_corpus.native_lib(BENCH_VERSION, tests=False))
    return list(_own_library())


def seed_sources():
    """(name, text) of everything worth seeding the fuzz targets with: every library,
    and the native test suites (new syntax, deliberately broken snippets)."""
    found = []
    if oracle.node_modules_ready():
        for version in oracle.VERSIONS:
            found += oracle_corpus.pyodide_stdlib(version)
    for version in oracle.VERSIONS:
        found += oracle_corpus.native_lib(version, tests=True)
    return found or list(_own_library())


def pieces(sources, max_lines=60):
    """Small cases cut from big ones at top-level statements."""
    return oracle_corpus.lines_of(sources, max_lines)


def natives():
    """{"3.12": path, "3.13": path} of the native interpreters that pyenv has; the
    running python3 stands in when it has none."""
    found = {v: p for v in ("3.12", "3.13") if (p := oracle.native_python(v))}
    return found or {"%d.%d" % sys.version_info[:2]: sys.executable}


def materialize(sources, folder):
    """Writes the sources as files under `folder` (once) and returns their paths."""
    folder = Path(folder)
    paths = []
    for name, text in sources:
        path = folder / name
        if not path.exists():
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, "utf-8")
        paths.append(path)
    return paths


if __name__ == "__main__":
    bench = bench_sources()
    print(f"bench corpus: {len(bench)} files, {sum(len(t.encode()) for _, t in bench) / 1e6:.1f} MB")
    print(f"seed corpus: {len(seed_sources())} files; natives: {natives()}")
    sys.exit(0)
