def f(a, b):
    if not a in b:
        return 1
    if not (a is b):
        return 2
    x = not a in b and b
    if not(a in b):
        return 3
    return not a.b is None, x, not (a in b and b)
