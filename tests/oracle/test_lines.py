"""The line-protocol client keeps answers matched to questions whatever the child does:
dies on a question, is abandoned half-way, or is fed from a generator that fails."""

import queue
import sys

import pytest

from lines import ChildError, LineChild

# A stand-in child: answers {"id", "ok": true, "echo": src} per line, flushing each
# batch; exits at once (answering nothing more) on a question whose src is "die";
# "lie" answers with a wrong id.
CHILD = r"""
import json, os, sys
if sys.argv[1] == "ready":
    print(json.dumps({"ready": "x", "python": "0"}), flush=True)
for line in sys.stdin:
    q = json.loads(line)
    if q["src"] == "die":
        os._exit(9)
    if q["src"] == "lie":
        q["id"] = "other"
    print(json.dumps({"id": q["id"], "ok": True, "echo": q["src"]}), flush=True)
"""


def child(persistent=True):
    return LineChild([sys.executable, "-c", CHILD, "ready" if persistent else "plain"],
                     ready=persistent, persistent=persistent, name="fake")


@pytest.mark.parametrize("persistent", [True, False])
@pytest.mark.parametrize("deaths", [(), (0,), (3,), (3, 4), (9,), (0, 5, 9)])
def test_deaths_are_blamed_on_their_question_and_the_rest_answered(persistent, deaths):
    srcs = ["die" if i in deaths else "q%d" % i for i in range(10)]
    with child(persistent) as c:
        answers = c.ask({"id": ("n", i), "src": s} for i, s in enumerate(srcs))
        assert [a["id"] for a in answers] == [("n", i) for i in range(10)]
        for i, a in enumerate(answers):
            if i in deaths:
                assert a == {"id": ("n", i), "ok": False, "crashed": True}
            else:
                assert a["echo"] == "q%d" % i
        assert c.restarts == len(deaths)
        # The child (or its replacement) still answers afterwards.
        assert c.ask([{"id": "again", "src": "x"}]) == [{"id": "again", "ok": True, "echo": "x"}]


def test_more_questions_than_the_window_flow_both_ways():
    with child() as c:
        n = 0
        for n, a in enumerate(c.ask_iter({"id": i, "src": "x" * (i % 300)} for i in range(30000))):
            assert a["id"] == n and len(a["echo"]) == n % 300
        assert n == 29999


def test_questions_drawn_from_answers_do_not_deadlock():
    # Each question waits for the answer to the one before: a client that held the
    # question back in a buffer would wait forever (the queue timeout ends the test).
    answered = queue.Queue()

    def questions():
        for i in range(50):
            yield {"id": i, "src": "s%d" % i}
            assert answered.get(timeout=20) == i

    with child() as c:
        for a in c.ask_iter(questions()):
            answered.put(a["id"])


def test_an_abandoned_stream_does_not_leak_into_the_next_ask():
    with child() as c:
        it = c.ask_iter({"id": i, "src": "a%d" % i} for i in range(10000))
        assert next(it)["id"] == 0
        it.close()
        assert c.ask([{"id": "b", "src": "b"}]) == [{"id": "b", "ok": True, "echo": "b"}]


def test_a_failing_question_source_is_raised_to_the_caller():
    def questions():
        yield {"id": 0, "src": "a"}
        raise KeyError("broken corpus")

    with child() as c:
        with pytest.raises(KeyError, match="broken corpus"):
            c.ask(questions())
        assert c.ask([{"id": 1, "src": "b"}])[0]["echo"] == "b"


def test_an_answer_out_of_turn_is_a_protocol_error():
    with child() as c:
        with pytest.raises(ChildError, match="was due"):
            c.ask([{"id": 0, "src": "lie"}])


def test_a_child_that_cannot_start_is_reported():
    with pytest.raises(ChildError, match="before it was ready"):
        LineChild([sys.executable, "-c", "pass"], ready=True, persistent=True).start()
    with pytest.raises(ChildError, match="cannot start"):
        LineChild(["/nonexistent/program"], ready=False, persistent=False).start()
