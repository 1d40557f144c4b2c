import os
import os.path
import os.path as osp
import os.sep
import x as x
from m import y as y
from . import rel
from .pkg import relmod
import unused_mod
from typing import TYPE_CHECKING, Literal, overload

osp.join


def uses_later():
    return later_defined


later_defined = 1
counter = 0


def reads_then_assigns():
    print(counter)
    counter = 2


try:
    maybe_missing
except NameError:
    pass

undefined_here


def locals_and_dummies():
    __tracebackhide__ = True
    _ = 1
    _unused = 2
    trailing_ = 3
    a, b = 1, 2
    c, d = make()
    e: int
    f: int = 1
    f: str
    return f


def handler():
    try:
        pass
    except ValueError as err:
        pass


try:
    pass
except OSError as module_err:
    pass

for os in range(3):
    pass


def same():
    pass


def same():
    pass


if os:
    def branch():
        pass
else:
    def branch():
        pass


@overload
def over(a: int) -> int: ...


def over(a):
    return a


class Prop:
    @property
    def value(self):
        return 1

    @value.setter
    def value(self, v):
        pass

    def method(self):
        return Prop, class_only


if TYPE_CHECKING:
    from collections import OrderedDict
OrderedDict = dict


def deleter():
    z = 1
    del z
    del never_bound
    return z


def annotated(a: "Missing", b: "Literal['no']") -> "list[Prop]":
    return a, b


def literal_only(x: Literal["Undefined"]):
    return x


def uses_locals():
    hidden = 1
    return locals()


def nested():
    value = 1

    def inner():
        return value
    return inner


class Body:
    class_only = 1
    doubled = [class_only for _ in range(2)]
    __qualname__, __module__


lambda q: q + free_in_lambda
print(rel, relmod)


def cell_factory():
    shared = 1

    def inner():
        nonlocal shared
    return inner


def _private_helper():
    pass


_private_helper = print
