# A module's own global statement binds nothing, and only a package's __init__.py has
# a __path__.
global x


def foo():
    print(x)


print(__path__)
