"""The twc side of the harness: the client of `twc batch` and the comparison, run
against a stand-in twc so that they are proven before the real front end answers."""

import os
import stat
import sys
import textwrap

import pytest

from twc import Twc, load_known, summarize, twc_unavailable

# Answers like `twc batch`: parse gives a dump naming the source, "(" is a syntax
# error, "die" kills the process, and "fault" gives an internal-fault answer.
STAND_IN = textwrap.dedent("""\
    import json, os, sys
    args = sys.argv[1:]
    if args[:1] != ["batch"] or "--mode" not in args:
        sys.exit(2)
    mode = args[args.index("--mode") + 1]
    if os.environ.get("STAND_IN_REFUSES"):
        sys.stderr.write("twc batch: cannot parse yet: the front end is not built into twc\\n")
        sys.exit(3)
    for line in sys.stdin:
        q = json.loads(line)
        src = q["src"]
        if src == "die":
            os._exit(11)
        if src == "fault":
            a = {"ok": False, "exception": ["Fault", "broken invariant"]}
        elif "(" in src:
            a = {"ok": False, "error": [1, src.index("(") + 1, "'(' was never closed"]}
        elif mode == "parse":
            a = {"ok": True, "dump": "Dump(%s)" % src}
        else:
            a = {"ok": True}
        print(json.dumps(dict(id=q["id"], **a)), flush=True)
""")


@pytest.fixture
def stand_in(tmp_path, monkeypatch):
    path = tmp_path / "twc"
    path.write_text("#!" + sys.executable + "\n" + STAND_IN)
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    monkeypatch.setenv("TWC", str(path))
    return path


def test_unavailability_is_reported_with_twc_own_words(stand_in, monkeypatch):
    assert twc_unavailable("parse") is None
    monkeypatch.setenv("STAND_IN_REFUSES", "1")
    assert twc_unavailable("parse") == "twc batch: cannot parse yet: the front end is not built into twc"
    monkeypatch.setenv("TWC", os.path.join(str(stand_in.parent), "missing"))
    assert "is not built" in twc_unavailable("compile")


def test_twc_answers_keep_ids_and_survive_crashes(stand_in):
    with Twc("parse", "3.13") as t:
        answers = t.ask([{"id": ("a", 1), "src": "x"}, {"id": 2, "src": "die"},
                         {"id": [3], "src": "f("}, {"id": None, "src": "y"}])
        assert t.restarts == 1
    assert answers == [
        {"id": ("a", 1), "ok": True, "dump": "Dump(x)"},
        {"id": 2, "ok": False, "crashed": True},
        {"id": [3], "ok": False, "error": [1, 2, "'(' was never closed"]},
        {"id": None, "ok": True, "dump": "Dump(y)"},
    ]


OK_X = {"ok": True, "dump": "Dump(x)"}
ERR = {"ok": False, "error": [1, 2, "'(' was never closed"]}
ERR_ELSEWHERE = {"ok": False, "error": [1, 3, "'(' was never closed"]}
MEMORY = {"ok": False, "exception": ["MemoryError", "too complex"]}
CRASH = {"ok": False, "crashed": True}
FAULT = {"ok": False, "exception": ["Fault", "broken invariant"]}

# (pyodide, native, twc, where the case lands)
SUMMARY_CASES = [
    (OK_X, OK_X, OK_X, "agreed"),
    (ERR, ERR, ERR, "agreed"),
    (OK_X, OK_X, {"ok": True, "dump": "Dump(y)"}, "mismatch"),
    (ERR, ERR, ERR_ELSEWHERE, "mismatch"),
    (ERR, ERR, OK_X, "mismatch"),
    (OK_X, OK_X, CRASH, "twc failure"),
    (OK_X, OK_X, FAULT, "twc failure"),
    (MEMORY, MEMORY, ERR, "outside"),
    (CRASH, CRASH, OK_X, "outside"),
    (ERR, ERR_ELSEWHERE, ERR_ELSEWHERE, "patch difference"),
    (ERR, OK_X, ERR, "patch difference"),
]


@pytest.mark.parametrize("want,other,got,where", SUMMARY_CASES)
def test_each_case_is_counted_where_it_belongs(want, other, got, where):
    s = summarize("3.12", "parse", [("case", "src")], [want], [other], [got])
    landed = {
        "agreed": s.agreed,
        "mismatch": s.mismatches and not s.twc_failures,
        "twc failure": s.mismatches and s.twc_failures,
        "outside": len(s.outside),
        "patch difference": len(s.patch_differences),
    }
    assert [k for k, v in landed.items() if v] == [where]
    if s.mismatches:
        assert s.examples == [("case", "src", want, got)]
        assert "cpython: %r" % (want,) in s.report()


def test_compile_mode_ignores_dumps_and_examples_are_capped():
    cases = [("c%d" % i, "s") for i in range(30)]
    s = summarize("3.14", "compile", cases, [{"ok": True}] * 30, [{"ok": True}] * 30,
                  [{"ok": True, "dump": "anything"}] * 10 + [ERR] * 20, examples=5)
    assert (s.agreed, s.mismatches, len(s.examples)) == (10, 20, 5)
    assert s.report().startswith("compile 3.14: 30 cases, 10 agree, 20 differ")


def test_reviewed_differences_are_set_aside_until_they_agree(tmp_path):
    path = tmp_path / "known.txt"
    path.write_text("# mode, case, reason\nparse\tc1\tthe 3.12.1 wording is kept\n"
                    "compile\tc3\tlisted for compile only\nparse\tc2\tfixed since\n")
    known = load_known(str(path))
    assert known[("parse", "c1")] == "the 3.12.1 wording is kept"
    cases = [("c1", "s"), ("c2", "s"), ("c3", "s")]
    s = summarize("3.12", "parse", cases, [ERR] * 3, [ERR] * 3, [OK_X, ERR, ERR], known=known)
    assert s.known == [("c1", "the 3.12.1 wording is kept")]
    assert s.stale_known == ["c2"]
    assert (s.agreed, s.mismatches, s.clean) == (1, 0, False)
    assert "now agreeing (remove them): c2" in s.report()
    s = summarize("3.12", "compile", cases, [ERR] * 3, [ERR] * 3, [OK_X, ERR, ERR], known=known)
    assert (s.mismatches, s.known, s.stale_known) == (1, [], ["c3"])
