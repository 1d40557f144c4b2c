#!/usr/bin/env python3
"""Runs the libFuzzer targets of a TW_FUZZ build and reports what they find.

    python3 fuzz/run.py [--build build-fuzz] [--seconds 60 | --cpu-minutes 30] [--parallel 2] [--seeds 3000] [TARGET...]

TARGET is a stage name (tokenize, analyze, ...); default: every target built. Each
target fuzzes for --seconds, starting from its own corpus (kept in the build folder, so
local runs build on earlier ones) and from seeds: pieces of the standard libraries and
test suites of bench/sources.py, and the saved reproducers of tests/cpp. Inputs that
crash, leak, hang or break a checked promise land in <build>/fuzz-findings/; the run
then fails. To keep such an input as a regression test, minimise it with
    <build>/fuzz/fuzz_<stage> -minimize_crash=1 -runs=20000 <file>
and copy the result into tests/cpp/reproducers/ under a name that says what it did.
"""
import argparse
import hashlib
import os
import re
import signal
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
import sources  # noqa: E402

MAX_LEN = 4096       # the longest input libFuzzer makes


def make_seeds(folder, limit):
    """`limit` pieces of the corpora (an even spread over all of them) and the saved
    reproducers, written once per limit."""
    folder = folder / str(limit)
    folder.mkdir(parents=True, exist_ok=True)
    if any(folder.iterdir()):
        return folder
    all_pieces = {}
    for _, piece in sources.pieces(sources.seed_sources(), max_lines=30):
        data = piece.encode("utf-8", "surrogatepass")[:MAX_LEN]
        all_pieces[hashlib.sha1(data).hexdigest()] = data
    keys = sorted(all_pieces)
    if len(keys) > limit:
        keys = [keys[i * len(keys) // limit] for i in range(limit)]
    for key in keys:
        (folder / key).write_bytes(all_pieces[key])
    for path in (ROOT / "tests" / "cpp" / "reproducers").iterdir():
        (folder / ("reproducer-" + path.name)).write_bytes(path.read_bytes())
    # Whole notebooks, for the notebook target's JSON mutations.
    for path in (ROOT / "tests" / "golden" / "notebook").glob("*.ipynb"):
        if path.stat().st_size <= MAX_LEN:
            (folder / ("notebook-" + path.name)).write_bytes(path.read_bytes())
    return folder


def stats(log):
    found = dict(re.findall(r"^stat::(\w+):\s*(\d+)", log, re.M))
    return int(found.get("number_of_executed_units", 0)), int(found.get("peak_rss_mb", 0))


def cpu_seconds(pid):
    """User + system CPU seconds the process has used so far (0 once it is gone)."""
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_target(exe, build, seeds, seconds, cpu_budget=None):
    stage = exe.name.removeprefix("fuzz_")
    work = build / "fuzz-corpus" / stage
    findings = build / "fuzz-findings"
    logs = build / "fuzz-logs"
    for d in (work, findings, logs):
        d.mkdir(parents=True, exist_ok=True)
    before = set(findings.glob(f"{stage}-*"))
    # With a CPU budget the run goes on (whatever else the machine does) until the
    # fuzzer has had that much CPU time; it is then interrupted (libFuzzer then exits
    # with its own code for an interrupt, 72).
    wall = seconds if cpu_budget is None else 10 * cpu_budget + 600
    cmd = [str(exe), str(work), str(seeds), f"-max_total_time={wall}", "-timeout=20",
           "-rss_limit_mb=3072", f"-max_len={MAX_LEN}", f"-dict={ROOT / 'fuzz' / 'python.dict'}",
           f"-artifact_prefix={findings}/{stage}-", "-print_final_stats=1"]
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1",
               UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
    log_path = logs / f"{stage}.log"
    started = time.monotonic()
    with open(log_path, "w") as log:
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=log, env=env)
        done = interrupted = 0
        while cpu_budget is not None and not done:
            done, wait_status, usage = os.wait4(proc.pid, os.WNOHANG)
            if not done and cpu_seconds(proc.pid) >= cpu_budget:
                proc.send_signal(signal.SIGINT)
                interrupted = 1
                break
            time.sleep(0 if done else 5)
        if not done:
            _, wait_status, usage = os.wait4(proc.pid, 0)
    elapsed = time.monotonic() - started
    status = os.waitstatus_to_exitcode(wait_status)
    if interrupted and status == 72:
        status = 0
    cpu = usage.ru_utime + usage.ru_stime
    log_text = log_path.read_text(errors="replace")
    new = sorted(set(findings.glob(f"{stage}-*")) - before)
    runs, rss = stats(log_text)
    return {"stage": stage, "status": status, "seconds": elapsed, "cpu": cpu, "runs": runs,
            "rss": rss, "corpus": sum(1 for _ in work.iterdir()), "findings": new,
            "log": log_path}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("targets", nargs="*")
    parser.add_argument("--build", default=str(ROOT / "build-fuzz"))
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--cpu-minutes", type=float,
                        help="run each target until it has had this much CPU time (instead of --seconds)")
    parser.add_argument("--parallel", type=int, default=1)
    parser.add_argument("--seeds", type=int, default=3000,
                        help="pieces of real code to start from (each target runs all of them first)")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    built = {p.name.removeprefix("fuzz_"): p for p in sorted((build / "fuzz").glob("fuzz_*"))
             if p.is_file() and os.access(p, os.X_OK)}
    if not built:
        sys.exit(f"no fuzz targets in {build}/fuzz: configure with -DTW_FUZZ=ON and build them")
    unknown = [t for t in args.targets if t not in built]
    if unknown:
        sys.exit(f"not built: {', '.join(unknown)} (built: {', '.join(built)})")
    targets = [built[t] for t in (args.targets or built)]
    seeds = make_seeds(build / "fuzz-seeds", args.seeds)
    with ThreadPoolExecutor(max_workers=max(1, args.parallel)) as pool:
        results = list(pool.map(lambda exe: run_target(exe, build, seeds, args.seconds,
                                                           None if args.cpu_minutes is None
                                                           else args.cpu_minutes * 60), targets))
    failed = False
    for r in results:
        print(f"fuzz {r['stage']:10} {r['cpu'] / 60:6.2f} CPU-min  {r['runs']:9d} runs  "
              f"corpus {r['corpus']:5d}  peak {r['rss']:4d} MB  findings {len(r['findings'])}")
        if r["findings"] or r["status"] != 0:
            failed = True
            for f in r["findings"]:
                print(f"  found: {f}")
            tail = r["log"].read_text().splitlines()[-40:]
            print("  " + "\n  ".join(tail))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
