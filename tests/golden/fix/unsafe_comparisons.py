def f(x, y):
    if x == None and None != y:
        return 1
    if x==None or y == True or False != x:
        return 2
    if x is 1 or x is not "a" or x is b"b":
        return 3
    return x == y == None


square = lambda v: v * v
pair = lambda a, *rest, key=None: (
    a, rest, key)


class C:
    method = lambda self: self
