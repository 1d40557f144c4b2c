"""Real Python source to measure and to seed the fuzz targets with.

The corpora are the standard libraries (and their test suites) of the interpreters on
this machine: the default python3 and, when pyenv has them, 3.12 and 3.13. Nothing
here is copied into the project; the files are read where they lie.
"""
import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

PYENV_VERSIONS = ("3.12", "3.13")


def _pyenv_root():
    exe = shutil.which("pyenv")
    if not exe:
        return None
    try:
        out = subprocess.run([exe, "root"], capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.SubprocessError):
        return None
    root = out.stdout.strip()
    return Path(root) if out.returncode == 0 and root else None


def interpreters():
    """{"3.12": path, ...}: the native interpreters found, newest last. The default
    python3 counts for its own version unless pyenv gives that version too."""
    found = {}
    root = _pyenv_root()
    if root:
        for version in PYENV_VERSIONS:
            for exe in sorted((root / "versions").glob(f"{version}.*/bin/python{version}")):
                if os.access(exe, os.X_OK):
                    found[version] = exe
                    break
    default = shutil.which("python3")
    if default:
        out = subprocess.run([default, "-c", "import sys;print('%d.%d'%sys.version_info[:2])"],
                             capture_output=True, text=True)
        found.setdefault(out.stdout.strip(), Path(default))
    return dict(sorted(found.items(), key=lambda kv: tuple(map(int, kv[0].split(".")))))


def stdlib_dir(python):
    out = subprocess.run([str(python), "-c", "import sysconfig;print(sysconfig.get_paths()['stdlib'])"],
                         capture_output=True, text=True, check=True)
    return Path(out.stdout.strip())


def library_files(python, tests=False):
    """The .py files of an interpreter's standard library, sorted; `tests` gives its
    test suite (rich in new syntax and deliberately broken snippets) instead."""
    lib = stdlib_dir(python)
    files = []
    for path in sorted(lib.rglob("*.py")):
        parts = path.relative_to(lib).parts
        if "site-packages" in parts or "__pycache__" in parts:
            continue
        in_tests = any(p in ("test", "tests", "idle_test") for p in parts[:-1])
        if in_tests == tests:
            files.append(path)
    return files


def newest_library():
    """(version, interpreter, files) of the newest local interpreter's library."""
    version, python = list(interpreters().items())[-1]
    return version, python, library_files(python)


if __name__ == "__main__":
    for version, python in interpreters().items():
        lib = library_files(python)
        tests = library_files(python, tests=True)
        size = sum(p.stat().st_size for p in lib)
        print(f"{version} {python}: {len(lib)} library files ({size / 1e6:.1f} MB), {len(tests)} test files")
    sys.exit(0)
