"""Regenerates the tables of the lexical binding analysis from the running Python
(run it with Python 3.12, whose builtins and Unicode 15.0 the tables follow):

    python3.12 tools/gen_lexical_tables.py

data/words/builtins.txt: the names of the builtins module, one per line.
data/unicode/word_ranges.txt: the inclusive code point ranges (hex "low high") of the
characters for which str.isalnum() is true, plus "_": the word characters.
"""
import builtins
import pathlib
import sys
import unicodedata

ROOT = pathlib.Path(__file__).resolve().parent.parent


def word_ranges():
    ranges = []
    for cp in range(sys.maxunicode + 1):
        c = chr(cp)
        if c.isalnum() or c == "_":
            if ranges and ranges[-1][1] == cp - 1:
                ranges[-1][1] = cp
            else:
                ranges.append([cp, cp])
    return ranges


def main():
    assert sys.version_info[:2] == (3, 12), "run with Python 3.12"
    names = sorted(dir(builtins))
    (ROOT / "data/words/builtins.txt").write_text(
        f"# dir(builtins) of Python {sys.version_info.major}.{sys.version_info.minor}\n"
        + "".join(n + "\n" for n in names))
    lines = [f"{lo:x} {hi:x}" for lo, hi in word_ranges()]
    (ROOT / "data/unicode/word_ranges.txt").write_text(
        f"# word characters (str.isalnum() or '_'), Unicode {unicodedata.unidata_version}\n"
        + "\n".join(lines) + "\n")


main()
