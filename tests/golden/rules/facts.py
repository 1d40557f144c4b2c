# settings: profile=default, select=TW102,TW103,TW201,TW204
"""Facts: module binding counts, constants and scopes, seen through the rules."""
twice = 1
twice = 2
shared = 1
rebound = 1
limit = -5
names = ("a", "b")
flag = None
items = [1]
dots = ...
vector = list[float]


def touch_shared():
    """Rebinds a module name."""
    global shared
    shared = 3
    B = 2
    B = 3
    [k for k in range(3)]
    [(z := k) for k in range(3)]
    return B, z


class Holder:
    """Class scope."""

    rebound = 2
    Q = 1
    t = 2


for rebound in range(2):
    pass
w = [j for j in range(2)]
match w:
    case [m]:
        pass
