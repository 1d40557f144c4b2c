"""A sample that does not compile, on purpose: the tool reports CPython's own message (TW001)."""


def ratio(a, b):
    return a / b if b else None


def describe(values):
    for value in values
        print(ratio(value, len(values)))
