"""The formatter checked from outside on a sample of the pyodide standard library: a
CI-sized run of format_check.py (the full run is the command its docstring names)."""
import argparse
import os

import pytest

import format_check
from oracle import native_python

SAMPLE = int(os.environ.get("TW_FORMAT_SAMPLE", "25"))


@pytest.mark.parametrize("version", ["3.12", "3.13"])
def test_formatter_keeps_programs(version):
    twc = os.environ.get("TWC") or os.path.join(format_check.ROOT, "build", "twc")
    build = os.path.dirname(os.path.abspath(twc))
    if native_python(version) is None or not os.path.isdir(os.path.join(build, "py", version.replace(".", ""))):
        pytest.skip("no native Python %s or no extension built for it" % version)
    args = argparse.Namespace(build=build, jobs=1, sample=SAMPLE, full=False, native_only=False,
                              options=[format_check.option_name(*o) for o in format_check.OPTIONS])
    tally = format_check.run_version(version, args)
    assert tally.counts["files"] > 0
    failures = {k: tally.counts[k] for k in format_check.FAILURES if tally.counts[k]}
    assert not failures, {k: tally.examples[k] for k in failures}
    assert not tally.refusals, dict(tally.refusals)
