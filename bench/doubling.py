#!/usr/bin/env python3
"""Growth with the input: each shape is measured at sizes doubling from --start, each
size in a fresh process (its CPU time and peak memory), and every doubling reports the
ratio to the size before. Linear work shows time ratios near 2 (a quadratic one near
4) and memory ratios near 2 or below once the input dominates the interpreter's own.

    python3 bench/doubling.py [--build build] [--doublings 4] [--runs 3] [SHAPE...]

Shapes:
- tc-scopes: lint_files with only the TC codes on N one-line functions (N scopes);
- tc-annotated: the same with annotated parameters (annotation scopes under 3.14);
- format-dict: format_text at width 80 of one dictionary display of N entries;
- format-call: format_text at width 80 of one call with N keyword arguments;
- diff-twc: `twc format --diff` of N lines that all change (spacing);
- diff-cli: `tidewright format --diff` of the same file.

Times are CPU seconds (user + system) of the child, the median of --runs; peak memory
is its maximum resident set. The numbers of one run compare with each other only.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# Each shape: (first size, source of N as text, how it is run). "module" shapes run
# CHILD with the operation named; "twc" and "cli" shapes run the command on a file.
SHAPES = {
    "tc-scopes": (20_000, "module", "lint"),
    "tc-annotated": (20_000, "module", "lint-annotated"),
    "format-dict": (8_000, "module", "format-dict"),
    "format-call": (8_000, "module", "format-call"),
    "diff-twc": (20_000, "twc", None),
    "diff-cli": (20_000, "cli", None),
}

# Generates the shape's text for N and runs the operation once, timed by the parent.
CHILD = r"""
import sys
import tidewright_core as core
op, n = sys.argv[1], int(sys.argv[2])
if op == "lint":
    text = "def f():\n    pass\n" * n
    core.lint_files([("case.py", text.encode())], ["TC"], [], 1)
elif op == "lint-annotated":
    text = "def f(x: int) -> int:\n    return x\n" * n
    core.lint_files([("case.py", text.encode())], ["TC"], [], 1)
elif op == "format-dict":
    text = "d = {" + ", ".join(f"'key{i}': {i}" for i in range(n)) + "}\n"
    assert core.format_text(text, "case.py", 80) is not None
elif op == "format-call":
    text = "f(" + ", ".join(f"argument{i}=value{i}" for i in range(n)) + ")\n"
    assert core.format_text(text, "case.py", 80) is not None
"""


def changed_lines(n):
    """N lines that the formatter respaces, each a statement of its own."""
    return "".join(f"x{i}  =  [{i} ,{i}]\n" for i in range(n))


def measure(argv, env):
    """CPU seconds and peak resident set (bytes) of one child process."""
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    err = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        raise SystemExit(f"{' '.join(argv[:3])}: exit {code}\n{err[-2000:]}")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def command(shape, n, build, workdir):
    first, kind, op = SHAPES[shape]
    if kind == "module":
        return [sys.executable, "-c", CHILD, op, str(n)]
    path = workdir / f"changed_{n}.py"
    if not path.exists():
        path.write_text(changed_lines(n))
    if kind == "twc":
        return [str(build / "twc"), "format", "--diff", str(path)]
    return [sys.executable, "-m", "tidewright", "format", "--diff", "--isolated", str(path)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--doublings", type=int, default=4)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--start", type=int, help="first size for every shape (default: per shape)")
    parser.add_argument("--json", action="store_true", help="one JSON object per shape")
    parser.add_argument("shapes", nargs="*", choices=[[], *SHAPES], default=[])
    args = parser.parse_args()
    build = Path(args.build).resolve()
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(build / "py" / ("%d%d" % sys.version_info[:2])),
                                                        str(ROOT / "python")]))
    with tempfile.TemporaryDirectory() as tmp:
        for shape in args.shapes or SHAPES:
            n = args.start or SHAPES[shape][0]
            rows = []
            for _ in range(args.doublings + 1):
                argv = command(shape, n, build, Path(tmp))
                runs = [measure(argv, env) for _ in range(args.runs)]
                seconds = statistics.median(r[0] for r in runs)
                peak = max(r[1] for r in runs)
                rows.append({"n": n, "seconds": seconds, "peak": peak})
                n *= 2
            report(shape, rows, args.json)


def report(shape, rows, as_json):
    for before, row in zip([None] + rows, rows):
        row["time_ratio"] = row["seconds"] / before["seconds"] if before and before["seconds"] else None
        row["peak_ratio"] = row["peak"] / before["peak"] if before else None
    if as_json:
        print(json.dumps({"shape": shape, "rows": rows}))
        return
    print(shape)
    for row in rows:
        ratios = ""
        if row["time_ratio"] is not None:
            ratios = f"  time x{row['time_ratio']:.2f}  peak x{row['peak_ratio']:.2f}"
        print(f"  N={row['n']:>9,}  {row['seconds']:8.3f} s  peak {row['peak'] / (1 << 20):8.1f} MB{ratios}")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
