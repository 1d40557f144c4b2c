#!/usr/bin/env python3
"""What users feel of the worker threads and the result cache, in one run:

    python3 bench/cache_and_jobs.py [--runs 5] [--build build]

- `tidewright format --check --no-cache` on 1 and 2 threads (--jobs) against
  `ruff format --check --no-cache` on 1 and 2 threads (RAYON_NUM_THREADS), wall and
  CPU seconds (user + system);
- `tidewright lint --select F,E` with an empty cache (the run that fills it) and again
  over the unchanged tree (answered from the cache), against `ruff check --select
  E4,E7,E9,F` the same two ways; and `tidewright format --check` cached.

The corpus is the benchmark library of bench/sources.py, written into a temporary
project folder. Every figure is the median of --runs repetitions; ratios compare
figures of this run only.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
import sources  # noqa: E402
from lint_peers import ruff_command  # noqa: E402
from run import run_measured  # noqa: E402


def measured(runs, cmd, env=None, cwd_setup=None):
    """(median wall, median CPU) of `runs` runs, cwd_setup() called before each."""
    walls, cpus = [], []
    for _ in range(runs):
        if cwd_setup is not None:
            cwd_setup()
        _, wall, _, _ = run_measured(cmd, env=env, cpu=cpus)
        walls.append(wall)
    return statistics.median(walls), statistics.median(cpus)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=str(ROOT / "build"))
    args = parser.parse_args()
    minor = "%d%d" % sys.version_info[:2]
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(Path(args.build) / "py" / minor), str(ROOT / "python")]))
    tidewright = [sys.executable, "-m", "tidewright"]
    ruff = ruff_command()
    with tempfile.TemporaryDirectory() as tmp:
        project = Path(tmp) / "project"
        paths = sources.materialize(sources.bench_sources(), str(project))
        os.chdir(project)
        print("%d files, %.1f MB" % (len(paths), sum(os.path.getsize(p) for p in paths) / 1e6))
        rows = []

        def row(label, figures):
            rows.append((label, *figures))
            print("%-52s %7.3f s wall %7.3f s CPU" % (label, *figures), flush=True)

        for jobs in (1, 2):
            row(f"tidewright format --check, {jobs} thread(s)", measured(
                args.runs, tidewright + ["format", "--check", "--isolated", "-q", "--no-cache", "--jobs", str(jobs),
                                         "."], env=env))
            row(f"ruff format --check, {jobs} thread(s)", measured(
                args.runs, ruff + ["format", "--check", "--isolated", "--no-cache", "-q", "."],
                env=dict(os.environ, RAYON_NUM_THREADS=str(jobs))))

        def clear(folder):
            return lambda: shutil.rmtree(project / folder, ignore_errors=True)

        lint = tidewright + ["lint", "--isolated", "-q", "--exit-zero", "--select", "F,E", "."]
        ruff_lint = ruff + ["check", "--isolated", "-q", "--exit-zero", "--select", "E4,E7,E9,F", "."]
        row("tidewright lint, empty cache", measured(args.runs, lint, env=env, cwd_setup=clear(".tidewright_cache")))
        row("tidewright lint, cached re-run", measured(args.runs, lint, env=env))
        row("ruff check, empty cache", measured(args.runs, ruff_lint, cwd_setup=clear(".ruff_cache")))
        row("ruff check, cached re-run", measured(args.runs, ruff_lint))
        check = tidewright + ["format", "--check", "--isolated", "-q", "."]
        row("tidewright format --check, empty cache", measured(args.runs, check, env=env,
                                                               cwd_setup=clear(".tidewright_cache")))
        row("tidewright format --check, cached re-run", measured(args.runs, check, env=env))
        os.chdir(ROOT)
    figures = {label: (wall, cpu) for label, wall, cpu in rows}
    for jobs in (1, 2):
        ours, theirs = figures[f"tidewright format --check, {jobs} thread(s)"], figures[f"ruff format --check, {jobs} thread(s)"]
        print("format --check, %d thread(s): %.2fx ruff's speed (wall), %.2fx (CPU)" % (
            jobs, theirs[0] / ours[0], theirs[1] / ours[1]))
    first, again = figures["tidewright lint, empty cache"], figures["tidewright lint, cached re-run"]
    print("lint cached re-run: %.0f%% of the first run's wall time" % (100 * again[0] / first[0]))


if __name__ == "__main__":
    main()
