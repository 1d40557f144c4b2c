import os, sys
from os import path, sep
x = y = None
x == None
None == x
x == True
x == y == None
1 == None
x == 1 == None
x != False
not x in y
not x is y
not (x in y and y)
type(x) == type(y)
x.dtype == float
x == int
try:
    pass
except:
    raise
try:
    pass
except:
    pass
f = lambda: 0
f.attr = lambda: 0
a, b = lambda: 0, 1
g: object = lambda: 1
l = 1
for O in x:
    pass


def fn(I):
    global l


try:
    pass
except ValueError as l:
    pass


class I:
    pass


def O():
    pass


del l
