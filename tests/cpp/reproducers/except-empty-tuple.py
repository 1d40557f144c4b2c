try:
    pass
except ():
    pass
except()
