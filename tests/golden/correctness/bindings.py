# select: TC2
"""A read without any binding, and an import nothing reads."""
import os
import sys


def where():
    return sys.prefix + undefined_prefix
