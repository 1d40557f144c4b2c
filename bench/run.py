#!/usr/bin/env python3
"""Front-end throughput against CPython on the same files, in one run:

    python3 bench/run.py [--runs 5] [--build build]

- our stages (tokenize, parse, compile checks; `twc bench`), single thread, MB/s and
  the process's peak memory;
- CPython's tokenize.generate_tokens (against our tokenize),
  compile(src, path, "exec", ast.PyCF_ONLY_AST) (against our parse) and
  compile(src, path, "exec") (against our compile checks), under each native
  interpreter (pyenv's 3.12 and 3.13, else python3), in-process, MB/s and peak memory;
- whole processes: `twc check-syntax` over the corpus against an interpreter compiling
  the same files;
- the batch drivers' pool: check (check_files' analysis) and lint-tc on 1 and 2
  worker threads (`twc bench STAGE --jobs N`), MB/s, peak memory and the speed-up.

Every figure is the median of --runs repetitions (the machine may be shared and
noisy); ratios compare figures of this run only. Stages the build does not have yet
are reported as not available.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
import sources  # noqa: E402

# Our stage, the CPython mode it is compared with (None: no direct peer).
# check: check_files' analysis (TW rules); lint-tc: lint_files' road with only the TC
# codes selected, against CPython compiling the same files.
STAGES = [("tokenize", "tokenize"), ("parse", "ast"), ("compile", "exec"), ("check", None), ("lint-tc", "exec")]

# Runs inside each CPython: argv = mode, repeat, list file. Prints the seconds of each
# repetition over all files (read beforehand, like twc bench does).
CPYTHON_TIMER = r"""
import ast, io, json, sys, time, tokenize
mode, repeat, listing = sys.argv[1], int(sys.argv[2]), sys.argv[3]
paths = open(listing, encoding="utf-8").read().split("\n")
texts = [(p, open(p, encoding="utf-8").read()) for p in paths]
flags = ast.PyCF_ONLY_AST if mode == "ast" else 0
failed = 0
if mode == "check":
    for p, t in texts:
        try:
            compile(t, p, "exec", flags, dont_inherit=True)
        except (SyntaxError, ValueError, RecursionError, MemoryError):
            print(p)
    sys.exit(0)
seconds = []
for _ in range(repeat):
    start = time.perf_counter()
    for p, t in texts:
        if mode == "tokenize":
            for _ in tokenize.generate_tokens(io.StringIO(t).readline):
                pass
        else:
            compile(t, p, "exec", flags, dont_inherit=True)
    seconds.append(time.perf_counter() - start)
print(json.dumps({"seconds": seconds}))
"""

# A whole process compiling every listed file, the peer of `twc check-syntax`.
CPYTHON_CHECK = r"""
import sys
for p in open(sys.argv[1], encoding="utf-8").read().split("\n"):
    with open(p, "rb") as f:
        compile(f.read(), p, "exec", dont_inherit=True)
"""


# A process forked from this one starts with this interpreter's resident pages in its
# peak (Linux keeps the high-water mark across exec), so the peak of a small process is
# taken through GNU time, a small process itself, when the machine has it.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_measured(cmd):
    """(stdout, wall seconds, peak RSS in MB, exit status) of one process."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as peak_file:
        if GNU_TIME:
            cmd = [GNU_TIME, "-f", "%M", "-o", peak_file.name] + cmd
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        peak_kib = usage.ru_maxrss
        if GNU_TIME:
            lines = peak_file.read().split()
            if lines and lines[-1].isdigit():
                peak_kib = int(lines[-1])
        err = proc.stderr.read().decode(errors="replace")
        proc.stderr.close()
        out.seek(0)
        text = out.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0 and err:
        print(err.strip()[-2000:], file=sys.stderr)
    return text, wall, peak_kib / 1024, os.waitstatus_to_exitcode(status)


def corpus(build, natives):
    """The benchmark files that every native interpreter compiles, on disk."""
    folder = build / "bench-corpus"
    paths = sources.materialize(sources.bench_sources(), folder)
    listing = folder / "all.txt"
    listing.write_text("\n".join(map(str, paths)), "utf-8")
    refused = set()
    for python in natives.values():
        out = subprocess.run([python, "-c", CPYTHON_TIMER, "check", "1", str(listing)],
                             capture_output=True, text=True, check=True).stdout
        refused.update(line for line in out.splitlines() if line)
    kept = [p for p in paths if str(p) not in refused]
    listing = folder / "kept.txt"
    listing.write_text("\n".join(map(str, kept)), "utf-8")
    return kept, listing, len(refused)


def our_stages(twc):
    if not twc.exists():
        return set()
    out = subprocess.run([str(twc), "bench", "--list"], capture_output=True, text=True)
    return set(out.stdout.split()) if out.returncode == 0 else set()


def median_speed(seconds, size):
    return size / 1e6 / statistics.median(seconds)


def has_command(twc, name):
    out = subprocess.run([str(twc)], capture_output=True, text=True)
    return any(line.split()[:1] == [name] for line in out.stderr.splitlines())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=str(ROOT / "build"))
    args = parser.parse_args()
    build = Path(args.build).resolve()
    twc = build / "twc"
    natives = sources.natives()
    files, listing, refused = corpus(build, natives)
    size = sum(p.stat().st_size for p in files)
    print(f"corpus: {len(files)} files, {size / 1e6:.1f} MB ({refused} left out: a native CPython "
          f"refuses them); medians of {args.runs} runs; MB/s single thread; peak = process RSS")

    peers = {}  # (version, mode) -> (MB/s, peak MB)
    for version, python in natives.items():
        for mode in ("tokenize", "ast", "exec"):
            out, _, peak, status = run_measured([python, "-c", CPYTHON_TIMER, mode, str(args.runs), str(listing)])
            if status == 0:
                peers[(version, mode)] = (median_speed(json.loads(out)["seconds"], size), peak)
    for (version, mode), (speed, peak) in peers.items():
        what = {"tokenize": "tokenize.generate_tokens", "ast": 'compile(..., "exec", ast.PyCF_ONLY_AST)',
                "exec": 'compile(..., "exec")'}[mode]
        print(f"  CPython {version} {what:42} {speed:8.2f} MB/s  peak {peak:6.0f} MB")

    available = our_stages(twc)
    for stage, mode in STAGES:
        if stage not in available:
            print(f"  ours {stage:10} not available yet")
            continue
        out, _, peak, status = run_measured([str(twc), "bench", stage, "--repeat", str(args.runs)]
                                            + [str(p) for p in files])
        if status != 0:
            print(f"  ours {stage:10} failed (status {status})")
            continue
        result = json.loads(out)
        speed = median_speed(result["seconds"], result["bytes"])
        line = f"  ours {stage:10} {speed:8.2f} MB/s  peak {peak:6.0f} MB"
        if result["failed"]:
            line += f"  ({result['failed']} files refused)"
        for version in natives:
            if mode and (version, mode) in peers:
                line += f"  | x{speed / peers[(version, mode)][0]:.2f} vs CPython {version} {mode}"
        print(line)

    for stage in ("check", "lint-tc"):
        if stage not in available:
            continue
        speeds = {}
        for jobs in (1, 2):
            out, _, peak, status = run_measured([str(twc), "bench", stage, "--repeat", str(args.runs), "--jobs",
                                                 str(jobs)] + [str(p) for p in files])
            if status != 0:
                print(f"  ours {stage} --jobs {jobs} failed (status {status})")
                break
            result = json.loads(out)
            speeds[jobs] = median_speed(result["seconds"], result["bytes"])
            line = f"  ours {stage:10} pool of {jobs} {speeds[jobs]:8.2f} MB/s  peak {peak:6.0f} MB"
            if jobs == 2 and 1 in speeds:
                line += f"  | x{speeds[2] / speeds[1]:.2f} vs 1 thread"
            print(line)

    if twc.exists() and has_command(twc, "check-syntax"):
        ours = [run_measured([str(twc), "check-syntax", "--jobs", "1"] + [str(p) for p in files]) for _ in range(args.runs)]
        ours_wall = statistics.median(r[1] for r in ours)
        print(f"  twc check-syntax --jobs 1 (whole process){ours_wall:8.3f} s  peak {max(r[2] for r in ours):6.0f} MB")
        for version, python in natives.items():
            theirs = [run_measured([python, "-c", CPYTHON_CHECK, str(listing)]) for _ in range(args.runs)]
            wall = statistics.median(r[1] for r in theirs)
            print(f"  CPython {version} compiling the same files   {wall:8.3f} s  peak "
                  f"{max(r[2] for r in theirs):6.0f} MB  | twc x{wall / ours_wall:.2f} faster")
    else:
        print("  twc check-syntax                        not available yet")


if __name__ == "__main__":
    main()
