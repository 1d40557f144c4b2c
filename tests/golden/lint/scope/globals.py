# A function deleting a global it declares leaves the module's binding to the others:
# when each function runs is unknown here.
def set_up():
    global root
    root = object()


def tear_down():
    global root
    del root


def uses_root():
    return root


def deletes_twice():
    global other
    del other
    del other


def deletes_rebinds_deletes():
    global third
    del third
    third = 1
    del third


del_at_module = 1
del del_at_module
print(del_at_module)
