#!/usr/bin/env python3
"""`tidewright lint` over the real notebooks of the notebook corpus, checked from outside:

    PYTHONPATH=build/py/311:python python3 tests/oracle/notebook_lint.py [--cache DIR] [--examples N] [--smoke]

- every row of F401, F821 and F841 names its cell and a line and column there: the
  cell's source (read from the notebook JSON with Python's json) holds the reported name
  at that position;
- the findings agree with `ruff check --select F401,F821,F841` on the notebooks both
  read (a notebook either side refuses as not compiling is left out of the comparison):
  a finding is matched by path, cell, line and code; the share of matched findings among
  all findings of both is printed, with the unmatched ones grouped by code and side.

Exit status 1 when a row does not map to its cell's text, or agreement is below 98%.
"""
import argparse
import collections
import json
import os
import re
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import notebook_corpus  # noqa: E402

CODES = "F401,F821,F841"
NAME = re.compile(r"`([^`]+)`")


def ours(paths):
    """path -> rows (dicts of tidewright's JSON output); paths it refused as not compiling."""
    found, refused = collections.defaultdict(list), set()
    for start in range(0, len(paths), 100):
        chunk = [str(p) for p in paths[start:start + 100]]
        run = subprocess.run([sys.executable, "-m", "tidewright", "lint", "--isolated", "--quiet",
                              "--select", CODES, "--output-format", "json", *chunk],
                             capture_output=True, text=True)
        for row in json.loads(run.stdout or "[]"):
            if row["code"] == "TW001":
                refused.add(row["path"])
            else:
                found[row["path"]].append(row)
    return found, refused


def theirs(paths):
    """path -> findings of ruff (dicts with path, cell, line, code, message); paths ruff
    could not parse."""
    found, refused = collections.defaultdict(list), set()
    for start in range(0, len(paths), 100):
        chunk = [str(p) for p in paths[start:start + 100]]
        run = subprocess.run(["ruff", "check", "--isolated", "--no-cache", "--select", CODES,
                              "--output-format", "json", "--exit-zero", *chunk], capture_output=True, text=True)
        for item in json.loads(run.stdout or "[]"):
            path = os.path.relpath(item["filename"]) if os.path.isabs(item["filename"]) else item["filename"]
            if item["code"] in (None, "invalid-syntax"):  # a syntax error, or no notebook to ruff
                refused.add(path)
                continue
            found[path].append({"path": path, "cell": item.get("cell"), "line": item["location"]["row"],
                                "column": item["location"]["column"], "code": item["code"],
                                "message": item["message"]})
    return found, refused


def cell_sources(path):
    cells = json.loads(Path(path).read_text(encoding="utf-8"))["cells"]
    out = []
    for cell in cells:
        source = cell.get("source", "")
        out.append("".join(source) if isinstance(source, list) else source)
    return out


def mapping_fault(row, sources):
    """Why a row does not point at its name in its cell's text, or None."""
    cell = row.get("cell")
    if not cell or cell > len(sources):
        return "no such cell"
    lines = re.split(r"\r\n|\r|\n", sources[cell - 1])
    if row["line"] > len(lines):
        return "no such line in the cell"
    text = lines[row["line"] - 1]
    match = NAME.search(row["message"])
    if not match:
        return "no name in the message"
    name = match.group(1)
    at = text[row["column"] - 1:]
    # F401 names the module imported (`a.b` or `a.b.c as d`): its first part stands at the column
    wanted = name.split(" as ")[0].split(".")[0] if row["code"] == "F401" else name
    if not at.startswith(wanted) and not (row["code"] == "F401" and wanted in text):
        return f"{wanted!r} is not at column {row['column']} of {text!r}"
    return None


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cache", type=Path, default=notebook_corpus.ROOT / "build" / "notebook-corpus")
    parser.add_argument("--examples", type=int, default=5)
    parser.add_argument("--smoke", action="store_true", help="one package only")
    options = parser.parse_args(argv)
    options.cache.mkdir(parents=True, exist_ok=True)
    packages = notebook_corpus.SMOKE if options.smoke else notebook_corpus.PACKAGES
    paths = [os.path.relpath(p) for p in notebook_corpus.fetch(packages, options.cache)]
    print(f"{len(paths)} notebooks")

    mine, mine_refused = ours(paths)
    faults = []
    rows = 0
    for path, found in mine.items():
        sources = cell_sources(path)
        for row in found:
            rows += 1
            fault = mapping_fault(row, sources)
            if fault:
                faults.append(f"{path}:cell {row.get('cell')}:{row['line']}:{row['column']} {row['code']}: {fault}")
    print(f"tidewright: {rows} rows in {len(mine)} notebooks, {len(mine_refused)} notebooks not compiling; "
          f"{rows - len(faults)} rows map to their cell's text, {len(faults)} do not")
    for fault in faults[:options.examples]:
        print("   ", fault)

    other, other_refused = theirs(paths)
    left_out = mine_refused | other_refused
    key = lambda r: (r["path"], r["cell"], r["line"], r["code"])  # noqa: E731
    a = collections.Counter(key(r) for p, found in mine.items() if p not in left_out for r in found)
    b = collections.Counter(key(r) for p, found in other.items() if p not in left_out for r in found)
    both = sum((a & b).values())
    only_ours, only_theirs = a - b, b - a
    total = both + sum(only_ours.values()) + sum(only_theirs.values())
    share = both / total if total else 1.0
    print(f"ruff: {sum(len(f) for f in other.values())} findings, {len(other_refused)} notebooks not parsed; "
          f"compared over {len(paths) - len(left_out)} notebooks: {both} agree, {sum(only_ours.values())} only ours, "
          f"{sum(only_theirs.values())} only ruff's: agreement {share:.2%}")
    messages = {key(r): r["message"] for found in list(mine.values()) + list(other.values()) for r in found}
    for side, diff in (("only tidewright", only_ours), ("only ruff", only_theirs)):
        by_code = collections.Counter(k[3] for k in diff.elements())
        print(f"  {side}: {dict(sorted(by_code.items()))}")
        for k in sorted(diff)[:options.examples]:
            print(f"    {k[0]}:cell {k[1]}:{k[2]} {k[3]} {messages.get(k, '')}")
    return 1 if faults or share < 0.98 else 0


if __name__ == "__main__":
    sys.exit(main())
