# settings: select=TW
"""A file that does not compile: one TW001 row with CPython's message."""


def broken(:
    pass
