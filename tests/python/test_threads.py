"""Many Python threads calling the module at once get exactly the answers that one
thread gets, on real code of every outcome: files with findings, files that do not
compile (the host fallback runs on each calling thread), undecodable bytes."""

import threading
from pathlib import Path

import tidewright
import tidewright_core as core
from tidewright.models import Settings

THREADS = 8
ROOT = Path(__file__).resolve().parents[2]


def inputs():
    files = sorted(Path(tidewright.__file__).parent.glob("*.py")) + sorted((ROOT / "samples").glob("*.py"))
    found = []
    for path in files:
        raw = path.read_bytes()
        found.append((path.name, raw))
        found.append(("cut-" + path.name, raw[: len(raw) // 2]))  # usually ends mid-statement
        found.append(("nul-" + path.name, raw + b"\x00"))
        found.append(("pkg/__init__.py", raw))
    found.append(("latin.py", b"# coding: latin-1\nname = '\xe9'\n"))
    found.append(("undecodable.py", b"x = '\xff'\n"))
    return found


def test_threads_agree_with_one_thread():
    settings = Settings(profile="strict", line_length=60)
    cases = inputs()
    expected = [core.check_source(path, raw, settings) for path, raw in cases]
    start = threading.Barrier(THREADS)
    answers = [None] * THREADS
    failures = []

    def work(k):
        try:
            start.wait()
            # Each thread begins at another file, so different files meet at once.
            order = list(range(k, len(cases))) + list(range(k))
            got = {}
            for _ in range(3):
                for i in order:
                    got.setdefault(i, []).append(core.check_source(*cases[i], settings))
            answers[k] = got
        except BaseException as error:  # reported below, not lost in the thread
            failures.append(error)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    for got in answers:
        for i, results in got.items():
            assert results == [expected[i]] * 3, cases[i][0]
