"""Interrupts `tidewright format` (or `twc format`) at random moments over a copy of a
real project and counts the files left damaged: a file must afterwards be either as it
was or exactly as a complete run formats it, never empty, cut or mixed.

    python3 tools/interrupt_trial.py [--runs 50] [--tool tidewright|twc] [--project DIR]

Each run starts from a fresh copy of the project, starts the formatter, waits a random
part of the time a complete run takes, and sends SIGINT or SIGKILL (chosen at random).
Without --project the standard library of the running interpreter is the project. With
--tool twc, TWC names the twc binary (default build/twc). Prints one line per run and
the totals; exit status 1 when any file was damaged.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import sysconfig
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
TEMPORARY_SUFFIX = ".tidewright-tmp"


def command(tool, folder):
    if tool == "twc":
        return [os.environ.get("TWC", str(ROOT / "build" / "twc")), "format", str(folder)]
    return [sys.executable, "-m", "tidewright", "format", "--isolated", "-q", str(folder)]


def copy_project(source, target):
    """The *.py files of `source` (regular files only), in the same layout."""
    for path in sorted(Path(source).rglob("*.py")):
        if not path.is_file() or path.is_symlink() or "site-packages" in path.parts:
            continue
        destination = target / path.relative_to(source)
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(path, destination)


def contents(folder):
    return {p.relative_to(folder): p.read_bytes() for p in sorted(folder.rglob("*.py"))}


def run(tool, folder):
    return subprocess.run(command(tool, folder), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=50)
    parser.add_argument("--tool", choices=("tidewright", "twc"), default="tidewright")
    parser.add_argument("--project", default=sysconfig.get_paths()["stdlib"])
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args(argv)
    chance = random.Random(args.seed)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [p for p in (os.environ.get("PYTHONPATH"), str(ROOT / "python")) if p]))
    os.environ.update(env)

    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        pristine, finished = scratch / "pristine", scratch / "finished"
        copy_project(args.project, pristine)
        shutil.copytree(pristine, finished)
        start = time.monotonic()
        run(args.tool, finished)
        full_run = time.monotonic() - start
        before, after = contents(pristine), contents(finished)
        changing = sum(before[name] != after[name] for name in before)
        print(f"project: {len(before)} files, {changing} changed by a complete run of {full_run:.1f} s")

        damaged_total = leftovers_total = 0
        for number in range(1, args.runs + 1):
            work = scratch / f"run{number}"
            shutil.copytree(pristine, work)
            how = chance.choice((signal.SIGINT, signal.SIGKILL))
            delay = chance.uniform(0.05, full_run)
            process = subprocess.Popen(command(args.tool, work), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, text=True)
            time.sleep(delay)
            process.send_signal(how)
            said = process.communicate()[1].strip().splitlines()
            status = process.returncode
            now = contents(work)
            damaged = [name for name in before if now.get(name) not in (before[name], after[name])]
            written = sum(now.get(name) == after[name] != before[name] for name in before)
            leftovers = [p for p in work.rglob("*") if p.name.endswith(TEMPORARY_SUFFIX)]
            damaged_total += len(damaged)
            leftovers_total += len(leftovers)
            print(f"run {number:3}: {signal.Signals(how).name:7} after {delay:5.2f} s, exit {status:4}, "
                  f"{written:5} formatted, {len(damaged)} damaged, {len(leftovers)} temporary files left"
                  + (f": {', '.join(str(d) for d in damaged[:5])}" if damaged else "")
                  + (f"\n          said: {said[-1]}" if said and how == signal.SIGINT else ""))
            shutil.rmtree(work)
        print(f"total: {args.runs} interrupted runs, {damaged_total} damaged files, "
              f"{leftovers_total} temporary files left (only a SIGKILL can leave one; the file itself is whole)")
    return 1 if damaged_total else 0


if __name__ == "__main__":
    sys.exit(main())
