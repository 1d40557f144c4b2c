# A bare annotation declares a name without binding a value: reading it looks further
# out, and the annotation counts as used.
from __future__ import annotations

module_only: int


def reads_module():
    return module_only


def local_only():
    x: int
    print(x)


def annotated_then_set():
    y: int
    y = 1
    return y


def never_read():
    z: int


class C:
    attr: int
    print(attr)


def outer():
    v = 1

    def inner():
        v: int
        return v
    return inner


def postponed():
    w: int
    u: w
    return u


# A function's global declaration defines the name for the whole module; an annotation
# at module level does not take that away.
if False:
    _theme: int


def get_theme():
    return _theme


def set_theme(t):
    global _theme
    _theme = t
