from os import *
from sys import path

print(getcwd, path)
__all__ = ["path", "getcwd", "len"]
