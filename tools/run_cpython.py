"""Runs a Python script inside the real CPython of a grammar through the CPython oracle
(tests/oracle; `npm ci` there installs it) and returns what the script printed. Shared
by the table generators in this folder."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "oracle"))
from oracle import Oracle  # noqa: E402


def run(version, script):
    """stdout of `script` run by CPython `version` ("3.12", "3.13" or "3.14")."""
    with Oracle(version) as oracle:
        return oracle.run(script)
