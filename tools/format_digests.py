#!/usr/bin/env python3
"""One line per (file, option set): the SHA-256 of format_text's result, or "None" for a
refusal. Run it with one build before a change and with the other after it; `diff` of
the two listings shows every file whose formatting changed (an optimisation of the
formatter must leave the listing identical).

    PYTHONPATH=build/py/311 python3 tools/format_digests.py DIR_OR_FILE... > before.txt

Option sets: width none, 79 and 100, each with hug off and on. Directories are searched
for *.py files; files that are not UTF-8 are skipped.
"""
import hashlib
import os
import sys

import tidewright_core

OPTIONS = [(None, False), (None, True), (79, False), (79, True), (100, False), (100, True)]


def python_files(roots):
    for root in roots:
        if os.path.isfile(root):
            yield root
            continue
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(".py"):
                    yield os.path.join(folder, name)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.stdout
    out.write("# grammar %s\n" % tidewright_core.PYTHON_GRAMMAR)
    for path in python_files(sys.argv[1:]):
        try:
            with open(path, encoding="utf-8", newline="") as f:
                text = f.read()
        except (UnicodeDecodeError, OSError):
            continue
        for width, hug in OPTIONS:
            result = tidewright_core.format_text(text, path, width=width, hug=hug)
            digest = "None" if result is None else hashlib.sha256(result.encode("utf-8", "surrogatepass")).hexdigest()
            out.write("%s\t%s\t%s\t%s\n" % (path, width, hug, digest))


if __name__ == "__main__":
    main()
