"""The fixer on real packages: pinned pure-Python wheels from PyPI, unpacked, fixed with
`tidewright_core.fix_text` and compared with `ruff check --select F401 --fix` on the same
files.

    python3 tools/fix_corpus.py [--cache DIR] [--packages N]

Reports, for the corpus:
  - F401: imported names removed by us and by ruff, counted in the fixed files (and the
    files where the counts differ, with both counts, to explain each difference);
  - after all safe fixes: files that no longer compile under each native CPython
    (3.12, 3.13), files a second fix still changes, fixes refused (proof failed), and
    safe-fixable findings left over by code;
  - the time of the fix against a plain lint of the same files.
Exit status 1 when a fixed file does not compile, a second fix changes something, or
the F401 counts differ by more than 2%.
"""
import argparse
import ast
import json
import os
import shutil
import subprocess
import sys
import time
import zipfile
from collections import Counter
from pathlib import Path

import tidewright_core

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))

PACKAGES = [
    "requests==2.32.3", "idna==3.10", "urllib3==2.2.3", "certifi==2024.8.30", "click==8.1.7",
    "attrs==24.2.0", "six==1.16.0", "packaging==24.1", "jinja2==3.1.4", "pygments==2.18.0",
    "rich==13.9.2", "httpx==0.27.2", "h11==0.14.0", "anyio==4.6.0", "sniffio==1.3.1",
    "tomli==2.0.2", "pluggy==1.5.0", "iniconfig==2.0.0", "pytest==8.3.3", "docutils==0.21.2",
    "markdown==3.7", "werkzeug==3.0.4", "flask==3.0.3", "itsdangerous==2.2.0", "blinker==1.8.2",
]
GRAMMAR = "3.12"
SAFE = [r["code"] for r in tidewright_core.rules() if r.get("fix") == "safe"]


def fetch(cache, packages):
    wheels = cache / "wheels"
    wheels.mkdir(parents=True, exist_ok=True)
    subprocess.run([sys.executable, "-m", "pip", "download", "-q", "--no-deps", "--only-binary", ":all:",
                    "--dest", str(wheels), *packages], check=True)
    return sorted(wheels.glob("*.whl"))


def unpack(wheels, folder):
    if folder.exists():
        shutil.rmtree(folder)
    files = []
    for wheel in wheels:
        with zipfile.ZipFile(wheel) as z:
            for name in z.namelist():
                if name.endswith(".py"):
                    target = folder / wheel.name.split("-")[0] / name
                    target.parent.mkdir(parents=True, exist_ok=True)
                    target.write_bytes(z.read(name))
                    files.append(target)
    return files


def compiles_under(python, files):
    """The files that the given interpreter's compile() refuses."""
    script = ("import sys\nbad=[]\nfor p in sys.stdin.read().split('\\n'):\n"
              "    try: compile(open(p,'rb').read(), p, 'exec')\n"
              "    except Exception: bad.append(p)\nprint('\\n'.join(bad))\n")
    out = subprocess.run([python, "-c", script], input="\n".join(map(str, files)), capture_output=True,
                         text=True, check=True).stdout
    return [line for line in out.splitlines() if line]


def ruff_f401(files):
    """F401 findings per file, as ruff counts them."""
    out = subprocess.run(["ruff", "check", "--isolated", "--no-cache", "--select", "F401", "--output-format",
                          "json", "--exit-zero", *map(str, files)], capture_output=True, text=True).stdout
    return Counter(item["filename"] for item in json.loads(out or "[]"))


def import_names(text):
    """The number of imported names in a module (None when this Python cannot parse it)."""
    try:
        tree = ast.parse(text)
    except SyntaxError:
        return None
    return sum(len(n.names) for n in ast.walk(tree) if isinstance(n, (ast.Import, ast.ImportFrom)))


def removed_names(before, after):
    a, b = import_names(before), import_names(after)
    return 0 if a is None or b is None else a - b


def relative(path, folder):
    return str(Path(path).resolve().relative_to(folder.resolve()))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cache", default=str(ROOT / "build" / "fix-corpus"))
    parser.add_argument("--packages", type=int, default=len(PACKAGES))
    args = parser.parse_args()
    cache = Path(args.cache)
    wheels = fetch(cache, PACKAGES[:args.packages])
    ours_dir, ruff_dir = cache / "ours", cache / "ruff"
    ours = unpack(wheels, ours_dir)
    theirs = unpack(wheels, ruff_dir)
    texts = {p: p.read_bytes().decode("utf-8", "replace") for p in ours}
    print(f"{len(wheels)} packages, {len(ours)} files")

    # F401 alone, as ruff is asked; removed imports counted as imported names that
    # the fixed file no longer has.
    subprocess.run(["ruff", "check", "--isolated", "--no-cache", "--select", "F401", "--fix", "--exit-zero",
                    "-q", *map(str, theirs)], check=False, capture_output=True)
    ruff_removed, our_removed = Counter(), Counter()
    for path, original in zip(theirs, ours):
        text = texts[original]
        ruff_removed[relative(path, ruff_dir)] = removed_names(text, path.read_bytes().decode("utf-8", "replace"))
        result = tidewright_core.fix_text(text, str(original), ["F401"], [], grammar=GRAMMAR)
        if result:
            our_removed[relative(original, ours_dir)] = removed_names(text, result[0])
    total_ours, total_ruff = sum(our_removed.values()), sum(ruff_removed.values())
    print(f"F401 imports removed: ours {total_ours}, ruff {total_ruff}")
    for name in sorted(set(our_removed) | set(ruff_removed)):
        if our_removed[name] != ruff_removed[name]:
            print(f"  {name}: ours {our_removed[name]}, ruff {ruff_removed[name]}")

    # Every safe fix, timed against a plain lint.
    start = time.perf_counter()
    tidewright_core.lint_files([(str(p), t.encode()) for p, t in texts.items()], [""], [], grammar=GRAMMAR)
    lint_time = time.perf_counter() - start
    start = time.perf_counter()
    fixed, refused, changed = {}, Counter(), 0
    for path, text in texts.items():
        result = tidewright_core.fix_text(text, str(path), [""], [], grammar=GRAMMAR)
        if result is None:
            continue
        fixed[path] = result[0]
        refused.update(f[0] for f in result[2])
    fix_time = time.perf_counter() - start
    for path, text in fixed.items():
        if text != texts[path]:
            changed += 1
            path.write_bytes(text.encode("utf-8"))
    print(f"all safe fixes: {changed} files changed; fix {fix_time:.2f} s, plain lint {lint_time:.2f} s "
          f"({fix_time / lint_time:.2f}x)")
    print(f"refused (proof failed): {dict(refused) or 'none'}")
    unsettled = [p for p, t in fixed.items()
                 if (again := tidewright_core.fix_text(t, str(p), [""], [], grammar=GRAMMAR)) and again[0] != t]
    print(f"files a second fix changes: {len(unsettled)}")
    rows = tidewright_core.lint_files([(str(p), t.encode()) for p, t in fixed.items()], SAFE, [], grammar=GRAMMAR)
    left = Counter(r[3] for result in rows if result for r in result
                   if not (r[3] in ("F401", "TC202") and r[0].endswith("__init__.py")))
    print(f"safe-fixable findings left (outside __init__.py): {dict(left) or 'none'}")
    import sources
    failed = False
    for version, python in sorted(sources.natives().items()):
        bad = compiles_under(python, list(fixed))
        print(f"fixed files CPython {version} does not compile: {len(bad)}")
        failed |= bool(bad)
    off = abs(total_ours - total_ruff) / max(total_ruff, 1)
    return 1 if failed or unsettled or off > 0.02 else 0


if __name__ == "__main__":
    sys.exit(main())
