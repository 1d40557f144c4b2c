# flake8: noqa: TW201
"""A file-level suppression of one code."""
x = 1
tmp = 2
