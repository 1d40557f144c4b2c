"""Which files a run reads: the files named, and the matching files below the folders
named, minus what is never source (version-control folders, virtual environments,
build output, caches), what the configuration's `exclude` names and, inside a git work
tree, what git ignores."""

import os
import shutil
import stat
import subprocess

from tidewright.config import matches, relative

# Folders that hold no project source. Any folder holding a pyvenv.cfg (a virtual
# environment, whatever its name) is skipped too.
SKIPPED_DIRS = frozenset({
    ".git", ".hg", ".svn", ".bzr", ".jj", ".tox", ".nox", ".venv", "venv", ".direnv", ".eggs",
    ".mypy_cache", ".pytest_cache", ".ruff_cache", ".ipynb_checkpoints", "__pycache__",
    "__pypackages__", "build", "_build", "buck-out", "dist", "node_modules",
})


class Discovery:
    """Walks the paths of one run. `missing` collects the named paths that do not exist;
    `skipped` what a walk passed over that a user should hear of: (path, why) for
    symbolic links to nothing and folders that cannot be read."""

    def __init__(self, suffixes, root, exclude=(), force_exclude=False):
        self.suffixes = tuple(suffixes)
        self.root = root
        self.exclude = list(exclude)
        # Also files named explicitly are skipped when excluded (for callers such as
        # pre-commit that name every file).
        self.force_exclude = force_exclude
        self.missing = []
        self.skipped = []
        self._git = {}  # work-tree top -> (files, folders) git does not ignore, or None

    def files(self, paths):
        seen = set()
        for path in paths:
            if os.path.isdir(path):
                found = self._walk(path)
            elif os.path.exists(path):
                # a file named explicitly is read, unless exclusion is forced
                found = [] if self.force_exclude and self._excluded_anywhere(path) else [path]
            else:
                self.missing.append(path)
                continue
            for name in found:
                key = os.path.normcase(os.path.abspath(name))
                if key not in seen:
                    seen.add(key)
                    yield name

    def _excluded_anywhere(self, path):
        """Whether the file, or a folder it lies in, is excluded or never searched."""
        if self._excluded(path):
            return True
        folders = relative(path, self.root).split("/")[:-1]
        return any(name in SKIPPED_DIRS or name.endswith(".egg-info") for name in folders)

    def _excluded(self, path):
        if not self.exclude:
            return False
        rel, name = relative(path, self.root), os.path.basename(path)
        return any(matches(pattern, rel, name) for pattern in self.exclude)

    def _walk(self, top):
        listed = self._git_listing(top)
        found = []
        def unreadable(error):
            self.skipped.append((error.filename or top, f"the folder cannot be read ({error.strerror or error})"))

        for folder, dirs, files in os.walk(top, onerror=unreadable):
            real = os.path.realpath(folder) if listed is not None else folder
            kept = []
            for name in sorted(dirs):
                full = os.path.join(folder, name)
                if name in SKIPPED_DIRS or name.endswith(".egg-info") or self._excluded(full):
                    continue
                if os.path.isfile(os.path.join(full, "pyvenv.cfg")):
                    continue
                if listed is not None and _key(real, name) not in listed[1]:
                    continue  # git ignores it, or it holds nothing git knows of
                kept.append(name)
            dirs[:] = kept
            for name in sorted(files):
                if not name.endswith(self.suffixes):
                    continue
                full = os.path.join(folder, name)
                if self._excluded(full) or (listed is not None and _key(real, name) not in listed[0]):
                    continue
                if _dangling(full):
                    self.skipped.append((full.removeprefix(os.curdir + os.sep), "a symbolic link to nothing"))
                    continue
                if not _regular(full):
                    continue  # a FIFO or device named *.py would block or flood the run
                found.append(full.removeprefix(os.curdir + os.sep))  # "pkg/a.py", not "./pkg/a.py"
        return found

    def _git_listing(self, top):
        """The files below `top` that git tracks or would not ignore, and their folders;
        None outside a git work tree or without git."""
        if shutil.which("git") is None:
            return None
        try:
            answer = subprocess.run(["git", "-C", top, "rev-parse", "--show-toplevel"],
                                    capture_output=True, text=True, check=False)
        except OSError:
            return None
        if answer.returncode != 0 or not answer.stdout.strip():
            return None
        work_tree = answer.stdout.strip()
        if work_tree not in self._git:
            self._git[work_tree] = _list_work_tree(work_tree)
        listed = self._git[work_tree]
        real = os.path.normcase(os.path.realpath(top))
        if listed is not None and real != os.path.normcase(os.path.realpath(work_tree)) and real not in listed[1]:
            return None  # a folder git ignores, named on the command line: searched all the same
        return listed


def _dangling(path):
    """A symbolic link whose target does not exist (a file that cannot be read for
    another reason is read all the same, and its failure reported)."""
    try:
        os.stat(path)
    except FileNotFoundError:
        return True
    except OSError:
        pass
    return False


def _regular(path):
    """Whether `path` is a regular file (symbolic links followed); one that cannot be
    looked at (a broken link) is kept, and its reading says why it fails."""
    try:
        return stat.S_ISREG(os.stat(path).st_mode)
    except OSError:
        return True


def _key(real_folder, name):
    return os.path.normcase(os.path.join(real_folder, name))


def _list_work_tree(work_tree):
    try:
        answer = subprocess.run(
            ["git", "-C", work_tree, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            capture_output=True, check=False)
    except OSError:
        return None
    if answer.returncode != 0:
        return None
    files, folders = set(), set()
    top = os.path.realpath(work_tree)
    for entry in answer.stdout.split(b"\0"):
        if not entry:
            continue
        path = os.path.join(top, os.fsdecode(entry))
        files.add(os.path.normcase(path))
        folder = os.path.dirname(path)
        while len(folder) > len(top) and os.path.normcase(folder) not in folders:
            folders.add(os.path.normcase(folder))
            folder = os.path.dirname(folder)
    return files, folders
