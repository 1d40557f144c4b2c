"""Reading and rewriting users' files without ever damaging them.

Reading takes regular files only (a FIFO would block the run forever, a device such as
/dev/zero would fill memory) and never more than a size limit. Rewriting never
truncates a file in place: the new contents go to a temporary file in the same folder,
which is flushed to disk, given the original's mode and owner, and then renamed over
the original. A rename is atomic, so whatever happens (a full disk, an interrupt, a
killed process, a power cut after the rename) the file is either the old one or the new
one, never a mixture or a stump.

A hard-linked file cannot be replaced by a rename without separating it from its other
names (they keep the old contents). Writing it in place would keep the link, but an
interrupt in the middle would leave a damaged file under every name, so the rename wins
and the caller is told (`Replaced.links_broken`) to say so.
"""

import errno
import os
import signal
import stat
import tempfile
import threading
from contextlib import contextmanager
from dataclasses import dataclass

DEFAULT_MAX_FILE_SIZE = 64 * 1024 * 1024
TEMPORARY_SUFFIX = ".tidewright-tmp"  # never a source suffix: a stray copy is never read as code


class NotRegular(OSError):
    """A path that names something other than a regular file (a FIFO, a device, a socket)."""


def reason(error):
    """The system's description of an OSError, as shown in "cannot be read/written" messages."""
    return error.strerror or str(error) or type(error).__name__


def _kind(mode):
    if stat.S_ISFIFO(mode):
        return "a named pipe (FIFO)"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    if stat.S_ISSOCK(mode):
        return "a socket"
    if stat.S_ISDIR(mode):
        return "a folder"
    return "not a regular file"


def _require_regular(mode, path):
    if not stat.S_ISREG(mode):
        kind = _kind(mode)
        text = kind if kind.startswith("not ") else f"not a regular file but {kind}"
        raise NotRegular(errno.EINVAL, text, path)


def read_regular(path, limit=DEFAULT_MAX_FILE_SIZE):
    """The bytes of the regular file `path` (symbolic links followed). Raises OSError
    for anything else, and for a file larger than `limit` bytes, without reading it."""
    _require_regular(os.stat(path).st_mode, path)
    # O_NONBLOCK: should the path have become a FIFO since the stat, opening it does
    # not wait for a writer; the fstat below then refuses it.
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    with os.fdopen(fd, "rb") as handle:
        info = os.fstat(fd)
        _require_regular(info.st_mode, path)
        if limit is not None and info.st_size > limit:
            raise OSError(errno.EFBIG, f"larger than the limit of {limit} bytes ({info.st_size} bytes)", path)
        if limit is None:
            return handle.read()
        try:
            return read_bounded(handle, limit)
        except OSError as error:  # grew while being read
            raise OSError(error.errno, error.strerror, path) from None


def larger_than(path, limit):
    """Whether the file at `path` has more than `limit` bytes (False when it cannot be
    looked at: reading it says why)."""
    try:
        return os.stat(path).st_size > limit
    except OSError:
        return False


def read_bounded(stream, limit):
    """All of a binary stream (standard input), refused with OSError beyond `limit`
    bytes: /dev/zero piped in must not fill memory."""
    data = stream.read(limit + 1)
    if len(data) > limit:
        raise OSError(errno.EFBIG, f"larger than the limit of {limit} bytes")
    return data


@dataclass
class Replaced:
    path: str  # the file that was replaced (the target of a symbolic link)
    links_broken: int = 0  # other hard links that keep the old contents


def replace_contents(path, data):
    """Replaces the contents of the regular file `path` (through symbolic links, the
    file they point to) with `data`, atomically. Raises OSError, leaving the file as it
    was, when it cannot; the reason is the system's."""
    target = os.path.realpath(path)
    info = os.stat(target)
    _require_regular(info.st_mode, path)
    # The rename needs only the folder's permission: the file's own must allow writing
    # too, or a read-only file would be replaced behind its owner's back.
    os.close(os.open(target, os.O_WRONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0)))
    folder = os.path.dirname(target)
    with interrupts_deferred():
        _write_and_rename(target, data, lambda fd: (_keep_owner_and_mode(fd, info), os.fsync(fd)))
        _sync_folder(folder)
    return Replaced(target, info.st_nlink - 1)


def write_whole(path, data):
    """Writes `data` to `path` (new or replaced) through a temporary file and a rename:
    a reader sees the old file, no file, or all of `data`, never a part. Not flushed to
    disk: for files that may be lost, such as cache entries (which check what they read)."""
    _write_and_rename(path, data)


def _write_and_rename(target, data, before_rename=None):
    """`data` into a temporary file beside `target`, before_rename(its descriptor)
    called, then renamed over `target`; the temporary file never left behind."""
    folder, name = os.path.split(target)
    fd, temporary = tempfile.mkstemp(prefix=f".{name}.", suffix=TEMPORARY_SUFFIX, dir=folder or ".")
    try:
        with os.fdopen(fd, "wb") as handle:
            handle.write(data)
            handle.flush()
            if before_rename is not None:
                before_rename(handle.fileno())
        os.replace(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def _keep_owner_and_mode(fd, info):
    if hasattr(os, "fchown") and (info.st_uid, info.st_gid) != _owner(fd):
        try:
            os.fchown(fd, info.st_uid, info.st_gid)
        except PermissionError:
            try:  # a member of the file's group may at least keep the group
                os.fchown(fd, -1, info.st_gid)
            except PermissionError:
                pass
    # After the owner: changing the owner clears the set-user-ID and set-group-ID bits.
    os.fchmod(fd, stat.S_IMODE(info.st_mode))


def _owner(fd):
    own = os.fstat(fd)
    return own.st_uid, own.st_gid


def _sync_folder(folder):
    """Makes the rename itself durable; where a folder cannot be opened, the rename has
    still happened."""
    try:
        fd = os.open(folder, os.O_RDONLY | getattr(os, "O_DIRECTORY", 0))
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)


@contextmanager
def interrupts_deferred():
    """Ctrl-C inside the block takes effect right after it: a write is then either not
    begun or complete (and counted), and its temporary file is never left behind."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    caught = []
    try:
        previous = signal.signal(signal.SIGINT, lambda number, frame: caught.append(number))
    except (ValueError, OSError):  # not the main interpreter: signals are not ours
        yield
        return
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)
        if caught:
            signal.raise_signal(signal.SIGINT)  # now to the handler of before
