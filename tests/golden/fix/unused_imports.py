"""Unused imports in the forms a fix must keep intact."""
import os, sys as system
from collections import (OrderedDict,
    defaultdict as dd)
import json  # the note stays
from typing import (
    Any,  # about Any
    Dict,
    List,
)
import re; import string
value = 1; import struct
import abc, \
    enum

__all__ = ["exported"]
from functools import exported, partial

try:
    import yaml
except ImportError:
    pass

if value:
    import csv
else:
    import io
    print(io)


def f():
    import math
    import cmath
    return List[Any], string, enum


print(system, f, OrderedDict)
