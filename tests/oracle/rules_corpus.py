#!/usr/bin/env python3
"""Every TW rule (strict profile) over the corpora through `twc check`:

    python3 tests/oracle/rules_corpus.py [--twc build/twc] [--jobs 2] [--counts 3.13]

The corpora are the pyodide standard libraries of every grammar and, where pyenv has
them, the native interpreters' libraries with their test suites. A file that compiles
must yield rows and never TW000 (the rule driver's fault containment); twc must exit 0
or 1 and write nothing on stderr but its own notes of missing files. Run it with a twc
built under AddressSanitizer (`-DTW_SANITIZE=ON`, or the fuzz build with
`-DTW_BUILD_CLI=ON`) and a crash or leak anywhere in fact building or the rules shows
as a sanitizer report on stderr and fails the run. `--counts V` prints the rows per
code over V's standard library.
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
os.environ.setdefault("TW_FULL_CORPUS", "1")
sys.path.insert(0, str(HERE))
import corpus  # noqa: E402
import oracle  # noqa: E402


def corpora():
    """(label, grammar, cases) of every corpus this machine has."""
    if oracle.node_modules_ready():
        for version in oracle.VERSIONS:
            yield "stdlib-" + version, version, list(corpus.pyodide_stdlib(version))
    for version in oracle.VERSIONS:
        cases = list(corpus.native_lib(version, tests=True))
        if cases:
            yield "lib-" + version, version, cases


def check(twc, folder, grammar, jobs):
    done = subprocess.run([twc, "check", "--profile", "strict", "--select", "TW", "--grammar", grammar,
                           "--jobs", str(jobs), str(folder)], capture_output=True, text=True,
                          errors="replace")
    return done.returncode, done.stdout, done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--twc", default=str(ROOT / "build" / "twc"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--counts", default="3.13", help="the grammar whose standard library's rows are counted")
    args = parser.parse_args()
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for label, grammar, cases in corpora():
            folder = Path(tmp) / label
            for name, text in cases:
                path = folder / name.split("/", 1)[1]
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text, "utf-8")
            status, out, err = check(args.twc, folder, grammar, args.jobs)
            codes = collections.Counter()
            for line in out.splitlines():
                fields = line.split(": ", 1)
                if len(fields) == 2:
                    codes[fields[1].split(" ", 1)[0]] += 1
            ok = status in (0, 1) and not err.strip() and not codes["TW000"]
            failed |= not ok
            print(f"{label:12} {len(cases):6d} files  {sum(codes.values()):8d} rows  TW000 {codes['TW000']}  "
                  f"TW001 {codes['TW001']}  exit {status}  {'ok' if ok else 'FAILED'}")
            if err.strip():
                print("  " + "\n  ".join(err.splitlines()[:40]))
            for line in out.splitlines():
                if " TW000 " in line:
                    print("  " + line)
            if label == "stdlib-" + args.counts:
                print("  rows per code: " + ", ".join(f"{c} {n}" for c, n in sorted(codes.items())))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
