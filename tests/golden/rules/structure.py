# settings: profile=default
"""A module that only builds structure: no TW504."""
import os

try:
    import fast_json as json
except ImportError:
    import json

CONFIG = load_config()
settings: dict = {"a": 1}
ANSWER: int = compute()
__slots__ = make()
pass


def run_all():
    """Run.

    Returns:
        x
    """
    return os, json


if "__main__" == __name__:
    run_all()
