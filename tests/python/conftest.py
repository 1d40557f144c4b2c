import os
import subprocess
import sys
import textwrap

import pytest

import tidewright
import tidewright_core
from tidewright.models import Settings


@pytest.fixture
def settings():
    return Settings()


@pytest.fixture
def run_python():
    """Runs a snippet in a fresh interpreter that finds the same module and host
    package (module initialisation happens once per process)."""
    path = os.pathsep.join([
        os.path.dirname(tidewright_core.__file__),
        os.path.dirname(os.path.dirname(tidewright.__file__)),
    ])

    def run(code, **kwargs):
        env = dict(os.environ, PYTHONPATH=path)
        return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                              capture_output=True, text=True, timeout=120, **kwargs)

    return run
