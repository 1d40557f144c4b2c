# settings: profile=strict, ignore=TW3,TW4
"""Suppression: line comments, code prefixes, and selection together."""
import os

a = 1  # noqa: TW2
b = 2  # noqa: TW1
c = 3  # NOQA:tw201
d = 4  # noqa
e = 5  # some text # noqa
f = 6  #: noqa
g = 7  # noqa : TW2
h = 8  # noqa: TW205 explained here
value = 9  # noqa: TW205
item = (
    1
)  # noqa
