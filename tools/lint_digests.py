#!/usr/bin/env python3
"""One line per (file, selection): the SHA-256 of lint_files' rows for the file, or
"None" when it does not compile. Run it with one build before a change and with the
other after it; `diff` of the two listings shows every file whose findings changed (an
optimisation of the lint road must leave the listing identical).

    PYTHONPATH=build/py/311 python3 tools/lint_digests.py DIR_OR_FILE... > before.txt

Selections: every F, E and TC code; each family alone; the lexical codes apart; a mix
of single codes; and F with E less two codes. Directories are searched for *.py files.
"""
import hashlib
import sys

import tidewright_core
from format_digests import python_files  # the same search for *.py files

SELECTIONS = [
    (["F", "E", "TC"], []),
    (["F"], []),
    (["E"], []),
    (["TC"], []),
    (["TC201"], []),
    (["F401", "F811", "E7", "TC202"], []),
    (["F", "E"], ["F401", "E501"]),
]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    snapshots = []
    for path in python_files(sys.argv[1:]):
        try:
            with open(path, "rb") as f:
                snapshots.append((path, f.read()))
        except OSError:
            continue
    out = sys.stdout
    out.write("# grammar %s\n" % tidewright_core.PYTHON_GRAMMAR)
    for select, ignore in SELECTIONS:
        results = tidewright_core.lint_files(snapshots, select, ignore, 0)
        label = ",".join(select) + ("-" + ",".join(ignore) if ignore else "")
        for (path, _), rows in zip(snapshots, results):
            digest = "None" if rows is None else hashlib.sha256(repr(rows).encode("utf-8", "surrogatepass")).hexdigest()
            out.write("%s\t%s\t%s\n" % (path, label, digest))


if __name__ == "__main__":
    main()
