"""The compatibility lint against pyflakes and pycodestyle (through flake8) on a sample
of the 3.13 standard library: every difference is of a class that COMPARE in
compat_peers.py names (see compat_differences.md). The full run is
`python3 tests/oracle/compat_peers.py --full`."""

import os
import subprocess
import sys
import tempfile

import pytest

import compat_peers
from twc import twc_path


def peers_missing():
    for module in ("flake8", "pyflakes", "pycodestyle"):
        if subprocess.run([sys.executable, "-c", "import " + module], capture_output=True).returncode:
            return module
    return None


def test_sample_of_the_stdlib_agrees_with_flake8():
    if not os.path.exists(twc_path()):
        pytest.fail("%s is not built" % twc_path())
    missing = peers_missing()
    if missing:
        pytest.fail("%s is not installed: run tools/setup.sh" % missing)
    with tempfile.TemporaryDirectory() as tmp:
        result, _files = compat_peers.compare_corpus(compat_peers.corpus_files(False, tmp, 150))
    assert sum(r["both"] for r in result.values()) > 0, "no finding in common: the comparison saw nothing"
    unexplained = {code: r["only_ours"][:5] + r["only_peer"][:5]
                   for code, r in result.items() if r["only_ours"] or r["only_peer"]}
    assert not unexplained, compat_peers.report(result)
