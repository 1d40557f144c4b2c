"""Docstring first."""
import os
os.environ['A'] = '1'
import sys as s
s.path.insert(0, "x")
import os as o
o.environ.setdefault('A', 'b')
from os import environ as env
env.update({})
__all__ = ['x']
__version__: str = "1"
if s:
    import json
try:
    import re
except ImportError:
    re = None
import pytest
mod = pytest.importorskip("mod")
import a.b
print()
import late
x = 1
import later
