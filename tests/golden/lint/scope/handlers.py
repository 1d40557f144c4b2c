# A handler's name is unbound when the handler ends: an earlier binding of the name that
# was read does not make it used.
def main(pid):
    try:
        return pid()
    except RuntimeError as e:
        while e.__context__ is not None:
            e = e.__context__
        print(e)
    except PermissionError as e:
        print("denied")


def rebinds_in_loop(items):
    err = None
    for item in items:
        try:
            item()
        except ValueError as err:
            print(err)
    return err
