#!/usr/bin/env python3
"""The lint road against its peers on the same files, with the same codes, in one run:

    python3 bench/lint_peers.py [--runs 3] [--build build]

- `lint_files` of the extension module (every F, E and TC code; the files read
  beforehand, so only the linting is timed) on 1 and 2 threads;
- whole processes on 1 and 2 threads: `twc lint`, flake8 (-j1 / -j2, pyflakes and
  pycodestyle with the same F and E codes) and ruff (cache off, the same codes; its
  thread count set through RAYON_NUM_THREADS; its own executable when it has one, so
  that no interpreter start is counted), each with wall seconds, CPU seconds (user +
  system: steadier than wall on a shared machine) and peak memory;
- where twc's lint spends its time on one thread (`twc bench lint --split`): the
  front end, the line table, the lexical report, each compatibility family and the
  correctness checks, as shares of the whole.

The corpus is the benchmark library of bench/sources.py. Every figure is the median of
--runs repetitions (peak memory: the largest); ratios compare figures of this run only.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
import sources  # noqa: E402
from run import run_measured  # noqa: E402

F_CODES = ("F401,F402,F403,F405,F501,F502,F503,F504,F505,F506,F507,F508,F509,F521,F522,F523,F524,"
           "F525,F541,F601,F602,F631,F632,F633,F634,F722,F811,F821,F822,F823,F841,F842,F901")
E_CODES = "E401,E402,E701,E702,E703,E711,E712,E713,E714,E721,E722,E731,E741,E742,E743"
OUR_SELECT = ["F", "E", "TC"]

# Runs inside the host interpreter: argv = build python folder, jobs, repeat, listing.
MODULE_TIMER = r"""
import sys, time
sys.path.insert(0, sys.argv[1])
import tidewright_core as core
jobs, repeat = int(sys.argv[2]), int(sys.argv[3])
paths = open(sys.argv[4], encoding="utf-8").read().split("\n")
snapshots = [(p, open(p, "rb").read()) for p in paths]
for _ in range(repeat):
    start = time.perf_counter()
    core.lint_files(snapshots, ["F", "E", "TC"], [], jobs)
    print(time.perf_counter() - start)
"""


def measured(runs, cmd, env=None):
    """(median wall seconds, median CPU seconds, largest peak MB) of `runs` runs."""
    walls, cpus, peaks = [], [], []
    for _ in range(runs):
        _, wall, peak, _ = run_measured(cmd, env=env, cpu=cpus)
        walls.append(wall)
        peaks.append(peak)
    return statistics.median(walls), statistics.median(cpus), max(peaks)


def ruff_command():
    """ruff's own executable (beside this interpreter's scripts or on PATH), else the
    module run by this interpreter."""
    exe = shutil.which("ruff", path=os.pathsep.join([os.path.dirname(sys.executable), os.environ.get("PATH", "")]))
    return [exe] if exe else [sys.executable, "-m", "ruff"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=str(ROOT / "build"))
    args = parser.parse_args()
    build = Path(args.build)
    twc = str(build / "twc")
    minor = "%d%d" % sys.version_info[:2]
    with tempfile.TemporaryDirectory() as tmp:
        paths = [str(p) for p in sources.materialize(sources.bench_sources(), tmp)]
        size = sum(os.path.getsize(p) for p in paths)
        listing = Path(tmp) / "files.txt"
        listing.write_text("\n".join(paths), "utf-8")
        print("%d files, %.1f MB" % (len(paths), size / 1e6))
        results = {}  # (name, jobs) -> (wall, cpu or None, peak MB or None)
        ruff = ruff_command()
        for jobs in (1, 2):
            module_py = build / "py" / minor
            if (module_py / "tidewright_core").exists() or any(module_py.glob("tidewright_core*")):
                out = subprocess.run([sys.executable, "-c", MODULE_TIMER, str(module_py), str(jobs), str(args.runs),
                                      str(listing)], capture_output=True, text=True).stdout.split()
                if out:
                    results[("lint_files (in process)", jobs)] = (statistics.median(float(x) for x in out), None, None)
            results[("twc lint", jobs)] = measured(
                args.runs, [twc, "lint", "--select", ",".join(OUR_SELECT), "--jobs", str(jobs)] + paths)
            results[("flake8", jobs)] = measured(
                args.runs, [sys.executable, "-m", "flake8", "--isolated", "-j", str(jobs),
                            "--select", F_CODES + "," + E_CODES] + paths)
            env = dict(os.environ, RAYON_NUM_THREADS=str(jobs))
            results[("ruff", jobs)] = measured(
                args.runs, ruff + ["check", "--isolated", "--no-cache", "--exit-zero",
                                   "--select", F_CODES + "," + E_CODES] + paths, env)
        print("%-26s %8s %8s %8s %10s %8s" % ("", "threads", "wall s", "CPU s", "MB/s wall", "peak MB"))
        for (name, jobs), (wall, cpu, peak) in results.items():
            print("%-26s %8d %8.3f %8s %10.1f %8s" % (
                name, jobs, wall, "-" if cpu is None else "%.3f" % cpu, size / 1e6 / wall,
                "-" if peak is None else "%.0f" % peak))
        for jobs in (1, 2):
            wall, cpu, _ = results[("twc lint", jobs)]
            print("twc lint, %d thread(s): %.1fx flake8, %.2fx ruff (wall); %.2fx ruff (CPU)" % (
                jobs, results[("flake8", jobs)][0] / wall, results[("ruff", jobs)][0] / wall,
                results[("ruff", jobs)][1] / cpu))
        if ("twc lint", 2) in results:
            print("twc lint, 2 threads against 1: x%.2f (wall)" % (
                results[("twc lint", 1)][0] / results[("twc lint", 2)][0]))
        out = subprocess.run([twc, "bench", "lint", "--split", "--repeat", str(args.runs)] + paths,
                             capture_output=True, text=True).stdout
        if out:
            split = json.loads(out).get("split", {})
            total = sum(split.values()) or 1
            print("twc lint on one thread, where the time goes: " +
                  ", ".join("%s %.1f%%" % (name, 100 * seconds / total) for name, seconds in split.items()))


if __name__ == "__main__":
    main()
