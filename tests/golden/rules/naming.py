# settings: profile=default
"""Naming rules in the default profile: the strict-only codes stay silent."""
import numpy as n
from math import e
from os import path as p
import os.path

retries = 3
MAX_RETRIES = 5
Retries: TypeAlias = int
Vector = list[float]
VECTOR = list[float]
MaybeInt = int | None
_ = 1
__all__ = ("load_all",)
counter = 1
counter = 2


def load_all(items: list) -> list:
    """Load.

    Args:
        items: x

    Returns:
        x
    """
    for i in items:
        MAX = i
    names = ["a"]
    return [y for y in names] + [MAX]


def getValue():
    """Reported: the first word is not all lower case."""


def value():
    """Reported: not a verb."""


def __run_all():
    """Passes: underscores removed first."""


def ___():
    """Reported: no word at all."""


def main():
    """Exempt."""


def setUp(self):
    """A hook only inside a class."""


class xml_client:
    """Not PascalCase."""

    CACHE = {}

    def setUp(self):
        """A framework hook."""

    @property
    def name(self):
        """A property."""

    @name.setter
    def name(self, new):
        """A setter."""

    def visit_Name(self, node):
        """A visitor hook."""

    def __init__(self):
        """Dunder."""


class _Private:
    """PascalCase after one underscore."""


try:
    pass
except ValueError as E:
    pass

lam = lambda q, _: q
