"""Fixtures of the differential tests: one CPython oracle per version for the whole
session, started on first use."""

import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from oracle import VERSIONS, Oracle, OracleError, native_python, node_modules_ready  # noqa: E402


@pytest.fixture(scope="session")
def oracles():
    """oracles("3.13") -> the running Oracle of that version."""
    if not node_modules_ready():
        pytest.fail("the CPython oracle is not installed: run tools/setup.sh (npm ci in tests/oracle)")
    running = {}

    def get(version):
        if version not in running:
            try:
                running[version] = Oracle(version).start()
            except OracleError as e:
                pytest.fail(str(e))
        return running[version]

    yield get
    for o in running.values():
        o.close()


@pytest.fixture(scope="session")
def native_oracles():
    """native_oracles("3.12") -> the machine's own interpreter of that version as an
    Oracle, or None when the machine has none (only 3.12 and 3.13 can exist)."""
    running = {}

    def get(version):
        if version not in running:
            running[version] = Oracle(version, native=True).start() if native_python(version) else None
        return running[version]

    yield get
    for o in running.values():
        if o is not None:
            o.close()


@pytest.fixture(params=VERSIONS)
def version(request):
    return request.param
