# Repeated imports, rebinding in try statements and loops, and reads before a function
# assigns a builtin's name.
import fu.bar
import fu.bar

fu.bar

try:
    from first import value
except ImportError:
    from second import value
finally:
    value = 42
print(value)

import declared


def declares():
    global declared


def counts_down():
    o = True
    while o is not True:
        del o
        o = False


def drops_error():
    try:
        pass
    except Exception as exc:
        del exc


def shadows_builtin():
    a = range(1, 10)
    range = a
    return range


def pager(text):
    # Rebinding itself through its global declaration redefines nothing.
    global pager
    pager = get_pager()
    pager(text)


def get_pager():
    return print
