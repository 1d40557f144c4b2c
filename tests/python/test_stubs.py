"""The type stubs of tidewright_core agree with the module: every name, every
parameter with its default (mypy's stubtest compares them with the text signatures)."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import tidewright_core

STUBS = Path(__file__).resolve().parents[2] / "python" / "tidewright_core-stubs" / "__init__.pyi"


def test_stubs_match_the_module(tmp_path):
    # The stub-only package as a plain stub file on the search path.
    shutil.copy(STUBS, tmp_path / "tidewright_core.pyi")
    env = dict(os.environ, MYPYPATH=str(tmp_path),
               PYTHONPATH=os.pathsep.join([os.path.dirname(tidewright_core.__file__), os.environ.get("PYTHONPATH", "")]))
    result = subprocess.run([sys.executable, "-m", "mypy.stubtest", "tidewright_core"], env=env, cwd=tmp_path,
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr
