try:
    pass
except ():
    pass
