"""The source of popular packages from PyPI (pinned releases: web, data, science and
tooling) compared with CPython: every file the version's CPython parses
must parse for us to the same tree, and every file it compiles must compile for us.
The sources are downloaded into a cache directory, never kept in the repository: each
release's wheel (the Python files it installs), which needs no build backend to fetch
as a source distribution's metadata would.

    python3 tests/oracle/package_corpus.py --cache DIR [--grammar 3.13] [--package flask]
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tarfile
import zipfile
from typing import Iterator

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import grammar_programs  # noqa: E402
from oracle import VERSIONS  # noqa: E402

PACKAGES = [
    # web
    "flask==3.1.0", "requests==2.32.3", "httpx==0.28.1", "starlette==0.41.3", "fastapi==0.115.6",
    "jinja2==3.1.5", "anyio==4.7.0",
    # data
    "pydantic==2.10.4", "attrs==24.3.0", "sqlalchemy==2.0.36", "pandas==2.2.3", "xarray==2024.11.0",
    # science
    "networkx==3.4.2", "sympy==1.13.3",
    # tooling
    "black==24.10.0", "pytest==8.3.4", "click==8.1.8", "rich==13.9.4", "packaging==24.2",
    "typing_extensions==4.12.2", "pygments==2.18.0", "more-itertools==10.5.0",
]


def download(pin: str, cache: str) -> str:
    """The path of the pinned release's wheel, downloaded into `cache` once."""
    name, version = pin.split("==")
    want = (name.lower().replace("-", "_") + "-" + version + "-").lower()
    found = [e for e in os.listdir(cache) if e.lower().startswith(want)]
    if found:
        return os.path.join(cache, found[0])
    subprocess.run([sys.executable, "-m", "pip", "download", "--quiet", "--no-deps", "--only-binary", ":all:",
                    "--python-version", "3.12", "--platform", "manylinux2014_x86_64",
                    "--disable-pip-version-check", "-d", cache, pin], check=True)
    found = [e for e in os.listdir(cache) if e.lower().startswith(want)]
    if not found:
        raise RuntimeError("%s: downloaded, but no wheel named %s* in %s" % (pin, want, cache))
    return os.path.join(cache, found[0])


def sources(archive: str) -> Iterator[tuple]:
    """(name, text) of every .py file of a wheel or source distribution."""
    if archive.endswith((".zip", ".whl")):
        with zipfile.ZipFile(archive) as z:
            for n in sorted(z.namelist()):
                if n.endswith(".py"):
                    yield n, z.read(n).decode("utf-8", "replace")
        return
    with tarfile.open(archive) as t:
        for m in sorted(t.getmembers(), key=lambda m: m.name):
            if m.isfile() and m.name.endswith(".py"):
                yield m.name, t.extractfile(m).read().decode("utf-8", "replace")


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--cache", required=True, help="where the source distributions are downloaded")
    ap.add_argument("--grammar", action="append", choices=VERSIONS, help="default: all three")
    ap.add_argument("--package", action="append", help="default: every package of the list")
    args = ap.parse_args(argv)
    os.makedirs(args.cache, exist_ok=True)
    pins = [p for p in PACKAGES if not args.package or p.split("==")[0] in args.package]
    cases = []
    for pin in pins:
        files = list(sources(download(pin, args.cache)))
        print("%s: %d files" % (pin, len(files)), flush=True)
        cases += files
    return grammar_programs.compare_grammars(cases, args.grammar or VERSIONS, show_source=False)


if __name__ == "__main__":
    sys.exit(main())
