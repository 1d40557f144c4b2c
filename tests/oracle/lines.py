"""A child process that answers JSON questions, one line each, in order.

Both the CPython oracle (runner.js, answer.py) and `twc batch` speak this way. The
client streams: a writer thread feeds questions while the caller reads answers, so
neither side can block the other however many questions are asked. When the child
dies, the first question it left unanswered is reported as crashed, a new child is
started and the remaining questions go to it.
"""

from __future__ import annotations

import collections
import json
import subprocess
import threading
from typing import Any, Callable, Iterable, Iterator, Sequence

# Questions sent ahead of their answers; bounds the memory held for crash recovery.
WINDOW = 4096


class ChildError(RuntimeError):
    """The child could not be started or broke the line protocol."""


class LineChild:
    """Runs `command`. `ready`: the child prints one line (a JSON banner) before it
    answers. `persistent`: the child answers each batch of lines as it arrives and stays
    for the next `ask`; otherwise stdin is closed after the last question and the child
    ends with each `ask`."""

    def __init__(self, command: Sequence[str], *, ready: bool, persistent: bool, cwd: str | None = None,
                 env: dict | None = None, stderr: Any = subprocess.DEVNULL,
                 name: str = "child") -> None:
        self.command = list(command)
        self.ready = ready
        self.persistent = persistent
        self.cwd = cwd
        self.env = env
        self.stderr = stderr
        self.name = name
        self.proc: subprocess.Popen | None = None
        self.banner: dict | None = None
        self.restarts = 0

    # -- process lifetime -------------------------------------------------------------
    def start(self) -> None:
        if self.proc is not None:
            return
        try:
            self.proc = subprocess.Popen(
                self.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=self.stderr, cwd=self.cwd, env=self.env, bufsize=1 << 16)
        except OSError as e:
            raise ChildError("%s: cannot start %s: %s" % (self.name, self.command[0], e)) from e
        if self.ready:
            line = self.proc.stdout.readline()
            if not line:
                status = self.proc.wait()
                self.proc = None
                raise ChildError("%s: exited with status %s before it was ready" % (self.name, status))
            self.banner = json.loads(line)

    def close(self) -> None:
        proc, self.proc = self.proc, None
        if proc is None:
            return
        try:
            proc.stdin.close()
        except OSError:
            pass
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        proc.stdout.close()

    def _discard(self) -> None:
        proc, self.proc = self.proc, None
        if proc is None:
            return
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        for f in (proc.stdin, proc.stdout):
            try:
                f.close()
            except (OSError, ValueError):
                pass

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    # -- asking ------------------------------------------------------------------------
    def ask_iter(self, questions: Iterable[dict],
                 crashed: Callable[[dict], dict] | None = None) -> Iterator[dict]:
        """Yields one answer per question, in order. Each question is a dict; its "id"
        (any value) is given back unchanged in the answer, whatever the child did with
        it. A question the child died on gets `crashed(question)` (by default
        {"id": ..., "ok": False, "crashed": True})."""
        source = iter(questions)
        backlog: collections.deque = collections.deque()  # to resend after a crash
        while True:
            self.start()
            run = _Run(self.proc, backlog, source, self.persistent, self.name)
            finished = False
            try:
                for answer in run.answers():
                    yield answer
                finished = True
            finally:
                if run.died or not finished:
                    # A dead child, or one left with questions in flight (the caller
                    # stopped early or the protocol broke): never reuse it.
                    self._discard()
                elif not self.persistent:
                    self.close()
                run.halt()
            if run.error is not None:
                raise run.error
            if not run.died:
                return
            if not run.inflight:
                raise ChildError("%s: exited (status %s) with no question pending"
                                 % (self.name, run.proc.returncode))
            _, culprit = run.inflight.popleft()
            backlog.extendleft(q for _, q in reversed(run.inflight))
            self.restarts += 1
            yield (crashed or _crashed)(culprit)

    def ask(self, questions: Iterable[dict]) -> list[dict]:
        return list(self.ask_iter(questions))


class Asker:
    """What the oracle and twc clients share: a `child` (LineChild) that answers."""

    child: LineChild

    def __enter__(self):
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def close(self) -> None:
        self.child.close()

    @property
    def restarts(self) -> int:
        """How many times the child died on a question and was started again."""
        return self.child.restarts

    def ask_iter(self, questions: Iterable[dict]) -> Iterator[dict]:
        """Answers, in order, streamed while the questions are still being sent."""
        return self.child.ask_iter(questions)

    def ask(self, questions: Iterable[dict]) -> list[dict]:
        return list(self.child.ask_iter(questions))


def _crashed(question: dict) -> dict:
    return {"id": question.get("id"), "ok": False, "crashed": True}


class _Run:
    """One child's share of an `ask`: a writer thread feeding questions (from the backlog
    first, then from the caller's iterator) and the reader matching answers to them."""

    def __init__(self, proc, backlog, source, persistent: bool, name: str) -> None:
        self.proc = proc
        self.backlog = backlog
        self.source = source
        self.persistent = persistent
        self.name = name
        self.inflight: collections.deque = collections.deque()  # (wire id, question)
        self.cond = threading.Condition()
        self.fed = False  # every question has been written
        self.stop = False
        self.died = False
        self.error: BaseException | None = None
        self.writer = threading.Thread(target=self._feed, name=name + "-feed", daemon=True)
        self.writer.start()

    def _next(self):
        if self.backlog:
            return self.backlog.popleft()
        return next(self.source, None)

    def _feed(self) -> None:
        stdin = self.proc.stdin
        seq = 0
        try:
            while True:
                q = self._next()
                if q is None:
                    break
                wire = dict(q)
                wire["id"] = seq
                line = json.dumps(wire).encode("ascii") + b"\n"
                if len(self.inflight) >= WINDOW:
                    stdin.flush()  # (never under the lock: the reader needs it to drain)
                with self.cond:
                    while len(self.inflight) >= WINDOW and not self.stop:
                        self.cond.wait()
                    if self.stop:
                        self.backlog.appendleft(q)
                        return
                    self.inflight.append((seq, q))
                    self.cond.notify_all()
                    starving = len(self.inflight) <= 64
                seq += 1
                stdin.write(line)
                # Keep a starving child busy (and never leave the question the reader
                # waits for in our buffer); once it is busy, hand lines over in bulk.
                if starving or seq % 64 == 0:
                    stdin.flush()
            stdin.flush()
            if not self.persistent:
                stdin.close()
        except (OSError, ValueError):
            pass  # the child died: the reader sees the end of its output and recovers
        except BaseException as e:  # the caller's question iterator failed
            self.error = e
        finally:
            with self.cond:
                self.fed = True
                self.cond.notify_all()

    def halt(self) -> None:
        with self.cond:
            self.stop = True
            self.cond.notify_all()
        self.writer.join()

    def answers(self) -> Iterator[dict]:
        stdout = self.proc.stdout
        while True:
            with self.cond:
                while not self.inflight and not self.fed:
                    self.cond.wait()
                if not self.inflight:
                    return
            line = stdout.readline()
            if not line:
                self.died = True
                return
            try:
                answer = json.loads(line)
            except ValueError:
                raise ChildError("%s: not a JSON answer: %r" % (self.name, line[:200])) from None
            with self.cond:
                wire_id, q = self.inflight.popleft()
                self.cond.notify_all()
            if not isinstance(answer, dict) or answer.get("id") != wire_id:
                raise ChildError("%s: answer %r where the answer to %r was due"
                                 % (self.name, line[:200], wire_id))
            answer["id"] = q.get("id")
            yield answer
