"""The compatibility lint against a sample of the peers' own test cases (pyflakes' test
suite from its pinned sdist, pycodestyle's docstring examples): every case agrees on
codes and lines, or differs in a class compat_differences.md lists. The full run is
`python3 tests/oracle/peer_suites.py`."""

import importlib.metadata
import os

import pytest

import peer_suites
from twc import twc_path

SAMPLE = 250


@pytest.fixture(scope="module")
def built():
    if not os.path.exists(twc_path()):
        pytest.fail("%s is not built" % twc_path())
    for pin in (peer_suites.PYCODESTYLE, peer_suites.FLAKE8):
        name, wanted = pin.split("==")
        try:
            found = importlib.metadata.version(name)
        except importlib.metadata.PackageNotFoundError:
            found = None
        if found != wanted:
            pytest.fail("%s is wanted, %s is installed: run tools/setup-tests.sh" % (pin, found))


def disagreements(verdicts):
    return ["%s %s: %s\n%s" % (v.case.suite, v.case.name, v.detail, v.case.source)
            for v in verdicts if v.verdict == "differ"]


@pytest.mark.parametrize("suite", ["pyflakes", "docstring"])
def test_sample_of_the_peer_suites_agrees(built, suite):
    if suite == "pyflakes":
        cases = peer_suites.pyflakes_cases(peer_suites.default_cache())
    else:
        cases = peer_suites.docstring_cases()
    cases = peer_suites.sample(cases, SAMPLE)
    verdicts = peer_suites.evaluate(cases)
    assert any(v.verdict == "agree" and v.case.peer for v in verdicts), "no case with a finding agreed"
    assert not disagreements(verdicts), "\n\n".join(disagreements(verdicts))
