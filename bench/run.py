#!/usr/bin/env python3
"""Front-end throughput against CPython on the same files, in one run:

    python3 bench/run.py [--runs 5] [--build build]

- our stages (tokenize, parse, compile checks, and check: check_source's analysis
  with every TW rule in the strict profile; `twc bench`), single thread, MB/s and the
  process's peak memory, and where check spends its time (front end, line table,
  facts, each rule, rows) as a share of our parse;
- CPython's tokenize.generate_tokens (against our tokenize),
  compile(src, path, "exec", ast.PyCF_ONLY_AST) (against our parse) and
  compile(src, path, "exec") (against our compile checks), under each native
  interpreter (pyenv's 3.12 and 3.13, else python3), in-process, MB/s and peak memory;
- whole processes: `twc check-syntax` over the corpus against an interpreter compiling
  the same files;
- the formatter: `twc bench format` (no width, and width 100) with its proof and without
  it (the difference is the proof's share), and whole processes `twc format --check`
  against `ruff format --check` (no cache, one thread) and `black --check` (one
  worker), each on the same files, CPU seconds (user + system) besides wall time.
- the batch drivers' pool: check (check_files' analysis), lint-tc and lint (every F,
  E and TC code) on 1 and 2 worker threads (`twc bench STAGE --jobs N`), MB/s, peak
  memory and the speed-up; and for lint-tc and lint where a file's time goes (front
  end, line table, each check family), as a share of the stage.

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
STAGES = [("tokenize", "tokenize"), ("parse", "ast"), ("compile", "exec"), ("check", "exec"), ("lint-tc", "exec"),
          ("lint", None)]
# Stages whose line carries where the time goes (`twc bench STAGE --split`).
SPLIT_STAGES = ("check", "lint-tc", "lint")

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


def run_measured(cmd, env=None, cpu=None):
    """(stdout, wall seconds, peak RSS in MB, exit status) of one process; `cpu`, a list,
    receives its user + system CPU seconds."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as peak_file:
        if GNU_TIME:
            cmd = [GNU_TIME, "-f", "%M", "-o", peak_file.name] + cmd
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.PIPE, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        if cpu is not None:
            cpu.append(usage.ru_utime + usage.ru_stime)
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
    if os.waitstatus_to_exitcode(status) not in (0, 1) and err:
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
    return subprocess.run([str(twc), name, "--help"], capture_output=True).returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--formatter-only", action="store_true", help="only the formatter section")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    twc = build / "twc"
    natives = sources.natives()
    files, listing, refused = corpus(build, natives)
    if args.formatter_only:
        format_section(twc, files, args.runs, natives)
        return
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
    medians = {}  # our stage -> median seconds
    for stage, mode in STAGES:
        if stage not in available:
            print(f"  ours {stage:10} not available yet")
            continue
        split = ["--split"] if stage in SPLIT_STAGES else []
        out, _, peak, status = run_measured([str(twc), "bench", stage, "--repeat", str(args.runs)] + split
                                            + [str(p) for p in files])
        if status != 0:
            print(f"  ours {stage:10} failed (status {status})")
            continue
        result = json.loads(out)
        medians[stage] = statistics.median(result["seconds"])
        speed = median_speed(result["seconds"], result["bytes"])
        line = f"  ours {stage:10} {speed:8.2f} MB/s  peak {peak:6.0f} MB"
        if result["failed"]:
            line += f"  ({result['failed']} files refused)"
        for version in natives:
            if mode and (version, mode) in peers:
                line += f"  | x{speed / peers[(version, mode)][0]:.2f} vs CPython {version} {mode}"
        print(line)
        if "split" in result and stage == "check" and "parse" in medians:
            parts = ", ".join(f"{name} {100 * seconds / medians['parse']:.1f}%"
                              for name, seconds in result["split"].items())
            print(f"       check split, as a share of our parse: {parts}")
        elif "split" in result:
            total = sum(result["split"].values()) or 1
            parts = ", ".join(f"{name} {100 * seconds / total:.1f}%" for name, seconds in result["split"].items())
            print(f"       {stage} split, as a share of the stage: {parts}")

    for stage in ("check", "lint-tc", "lint"):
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

    format_section(twc, files, args.runs, natives)


def peer_command(name, pythons):
    """The command running a peer formatter: under the newest native interpreter that has
    it (black checks its result with the running interpreter's parser, which must know
    the corpus's syntax), else under this one; None when none has it."""
    for python in list(pythons) + [sys.executable]:
        probe = subprocess.run([python, "-m", name, "--version"], capture_output=True, text=True)
        if probe.returncode == 0:
            return [python, "-m", name]
    return None


def peer_version(cmd):
    """The peer's own version line, so that figures name what they measured."""
    probe = subprocess.run(cmd + ["--version"], capture_output=True, text=True)
    return (probe.stdout or probe.stderr).strip().splitlines()[0] if probe.returncode == 0 else "?"


def format_section(twc, files, runs, natives):
    """Our formatter against ruff format and black on the same files."""
    size = sum(p.stat().st_size for p in files)
    names = [str(p) for p in files]
    available = our_stages(twc)
    print("formatter (%d files, %.1f MB; one thread):" % (len(files), size / 1e6))
    speeds = {}
    for stage in ("format", "format-unproven", "format-w100", "format-w100-unproven"):
        if stage not in available:
            print(f"  ours {stage:22} not available yet")
            continue
        out, _, peak, status = run_measured([str(twc), "bench", stage, "--repeat", str(runs)] + names)
        if status != 0:
            print(f"  ours {stage:22} failed (status {status})")
            continue
        result = json.loads(out)
        speeds[stage] = median_speed(result["seconds"], result["bytes"])
        line = f"  ours twc bench {stage:22} {speeds[stage]:8.2f} MB/s  peak {peak:6.0f} MB"
        if result["failed"]:
            line += f"  ({result['failed']} files refused)"
        print(line)
    for proven, unproven in (("format", "format-unproven"), ("format-w100", "format-w100-unproven")):
        if proven in speeds and unproven in speeds:
            share = 1 - speeds[proven] / speeds[unproven]
            print(f"  the proof's share of {proven}: {share * 100:.0f}%")

    def whole(cmd, label, repeat, env=None):
        cpu, walls = [], []
        for _ in range(repeat):
            _, wall, _, status = run_measured(cmd, env=env, cpu=cpu)
            if status not in (0, 1):
                print(f"  {label:44} failed (status {status})")
                return None
            walls.append(wall)
        seconds = statistics.median(cpu)
        print(f"  {label:44} {size / 1e6 / seconds:8.2f} MB/s CPU ({seconds:.2f} s CPU, {statistics.median(walls):.2f} s wall)")
        return seconds

    ours = {}
    if has_command(twc, "format"):
        ours[None] = whole([str(twc), "format", "--check"] + names, "twc format --check", runs)
        ours[100] = whole([str(twc), "format", "--check", "--width", "100"] + names, "twc format --check --width 100", runs)
    one_thread = dict(os.environ, RAYON_NUM_THREADS="1")
    newest_first = [natives[v] for v in sorted(natives, reverse=True)]
    ruff = peer_command("ruff", newest_first)
    if ruff:
        print(f"  ({peer_version(ruff)})")
        for width, extra in ((None, []), (100, ["--line-length", "100"])):
            label = "ruff format --check" + (" --line-length 100" if width else " (its default 88)")
            theirs = whole(ruff + ["format", "--check", "--no-cache", "--isolated"] + extra + names, label, runs,
                           env=one_thread)
            if theirs and ours.get(width):
                print(f"    twc format{' --width 100' if width else ''} is x{theirs / ours[width]:.2f} ruff's speed")
    else:
        print("  ruff is not installed (pip install ruff)")
    black = peer_command("black", newest_first)
    if black:
        print(f"  ({peer_version(black)})")
        for width, extra in ((None, []), (100, ["--line-length", "100"])):
            label = "black --check --workers 1" + (" --line-length 100" if width else " (its default 88)")
            with tempfile.TemporaryDirectory() as cache:  # a fresh cache: every file is formatted
                theirs = whole(black + ["--check", "-q", "--workers", "1"] + extra + names, label, 1,
                               env=dict(os.environ, BLACK_CACHE_DIR=cache))
            if theirs and ours.get(width):
                print(f"    twc format{' --width 100' if width else ''} is x{theirs / ours[width]:.2f} black's speed")
    else:
        print("  black is not installed (pip install black)")


if __name__ == "__main__":
    main()
