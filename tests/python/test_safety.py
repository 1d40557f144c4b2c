"""Users' files are never damaged and a run never hangs or dies on one file: `tidewright
format` and `twc format` replace a file whole (full disk, interrupts at every step,
symbolic and hard links, mode), only regular files are read (FIFOs, devices, a size
limit), one file's failure is that file's message, and every error ends with a line
and exit status 2, never a traceback."""

import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import tidewright
import tidewright_core
from tidewright.models import Settings

UGLY = "x=1\ny = [1,2,  3]\n"
NEAT = "x = 1\ny = [1, 2, 3]\n"
HANG_GUARD = 120  # seconds: a run that takes longer hangs (the fault these tests catch)

PYTHONPATH = os.pathsep.join([os.path.dirname(tidewright_core.__file__),
                              os.path.dirname(os.path.dirname(tidewright.__file__))])


def twc_path():
    twc = os.environ.get("TWC")
    if not twc or not os.path.exists(twc):
        pytest.skip("no twc (TWC names it)")
    return os.path.abspath(twc)


def command(tool, *args):
    """The command line of `tidewright ARGS` or `twc ARGS`."""
    if tool == "tidewright":
        return [sys.executable, "-m", "tidewright", *args]
    return [twc_path(), *args]


def run(tool, *args, cwd, limits=None, prefix=(), stdout=subprocess.PIPE):
    def set_limits():
        for which, value in (limits or {}).items():
            resource.setrlimit(which, (value, value))
    env = dict(os.environ, PYTHONPATH=PYTHONPATH)
    return subprocess.run([*prefix, *command(tool, *args)], cwd=cwd, env=env, stdout=stdout,
                          stderr=subprocess.PIPE, text=True, timeout=HANG_GUARD,
                          preexec_fn=set_limits if limits else None)


def leftovers(folder):
    return sorted(p.name for p in Path(folder).rglob("*") if p.name.endswith(".tidewright-tmp"))


TOOLS = ["tidewright", "twc"]
FORMAT = {"tidewright": ("format", "--isolated"), "twc": ("format",)}


# --- atomic replacement ------------------------------------------------------------

@pytest.mark.parametrize("tool", TOOLS)
def test_a_symlink_is_written_through_and_kept(tool, tmp_path):
    target = tmp_path / "real.py"
    target.write_text(UGLY)
    (tmp_path / "link.py").symlink_to("real.py")
    result = run(tool, *FORMAT[tool], "link.py", cwd=tmp_path)
    assert result.returncode != 2, result.stderr
    assert (tmp_path / "link.py").is_symlink()
    assert target.read_text() == NEAT
    assert leftovers(tmp_path) == []


@pytest.mark.parametrize("tool", TOOLS)
@pytest.mark.parametrize("mode", [0o600, 0o640, 0o755, 0o2775])
def test_the_mode_is_kept(tool, mode, tmp_path):
    path = tmp_path / "a.py"
    path.write_text(UGLY)
    os.chmod(path, mode)
    run(tool, *FORMAT[tool], "a.py", cwd=tmp_path)
    assert path.read_text() == NEAT
    assert stat.S_IMODE(path.stat().st_mode) == mode


@pytest.mark.skipif(os.geteuid() != 0, reason="only root may give a file to another owner")
@pytest.mark.parametrize("tool", TOOLS)
def test_the_owner_is_kept(tool, tmp_path):
    path = tmp_path / "a.py"
    path.write_text(UGLY)
    os.chown(path, 4321, 4322)
    run(tool, *FORMAT[tool], "a.py", cwd=tmp_path)
    assert path.read_text() == NEAT
    assert (path.stat().st_uid, path.stat().st_gid) == (4321, 4322)


@pytest.mark.parametrize("tool", TOOLS)
def test_a_hard_linked_file_is_replaced_and_the_broken_link_is_said(tool, tmp_path):
    path = tmp_path / "a.py"
    path.write_text(UGLY)
    os.link(path, tmp_path / "other.py")
    result = run(tool, *FORMAT[tool], "a.py", cwd=tmp_path)
    assert path.read_text() == NEAT
    assert (tmp_path / "other.py").read_text() == UGLY  # whole, never a mixture
    assert "hard-linked" in result.stderr and "1 other name" in result.stderr


@pytest.mark.skipif(os.geteuid() == 0, reason="root may write any file")
@pytest.mark.parametrize("tool", TOOLS)
def test_a_read_only_file_is_not_replaced(tool, tmp_path):
    path = tmp_path / "a.py"
    path.write_text(UGLY)
    os.chmod(path, 0o444)
    result = run(tool, *FORMAT[tool], "a.py", cwd=tmp_path)
    assert result.returncode == 2
    assert path.read_text() == UGLY
    assert "cannot be written, left unchanged: Permission denied" in result.stderr


def big_ugly_file(path, lines=9000):
    path.write_text("".join(f"value_{i}=[{i},{i}+1]\n" for i in range(lines)))
    return path.read_text()


@pytest.mark.parametrize("tool", TOOLS)
def test_a_full_disk_leaves_the_file_whole(tool, tmp_path):
    """The size limit stands for a full disk: the formatted file is longer than the
    original and does not fit; the file keeps every byte, the run says why and does not
    count the file as reformatted."""
    before = big_ugly_file(tmp_path / "a.py")
    result = run(tool, *FORMAT[tool], "a.py", cwd=tmp_path,
                 limits={resource.RLIMIT_FSIZE: len(before.encode()) + 100})
    assert (tmp_path / "a.py").read_text() == before
    assert result.returncode == 2
    assert "cannot be written, left unchanged: File too large" in result.stderr
    assert "reformatted a.py" not in result.stderr and "a.py: reformatted" not in result.stderr
    if tool == "tidewright":
        assert "0 reformatted" in result.stderr
    assert leftovers(tmp_path) == []


@pytest.fixture
def small_tmpfs(tmp_path):
    """A 1 MiB tmpfs of its own, where mounting is permitted (root outside a locked-down
    container); the test that needs it is skipped elsewhere."""
    mount_point = tmp_path / "mnt"
    mount_point.mkdir()
    if os.geteuid() != 0 or shutil.which("mount") is None:
        pytest.skip("mounting a tmpfs needs root")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(mount_point)],
                             capture_output=True)
    if mounted.returncode != 0:
        pytest.skip("this machine does not allow mounting a tmpfs")
    try:
        yield mount_point
    finally:
        subprocess.run(["umount", "-l", str(mount_point)], capture_output=True)


@pytest.mark.parametrize("tool", TOOLS)
def test_a_really_full_tmpfs_leaves_the_file_whole(tool, small_tmpfs):
    """The device itself runs out of space while the formatted text is written: the
    file keeps every byte and no temporary file is left behind."""
    before = big_ugly_file(small_tmpfs / "a.py")
    free = os.statvfs(small_tmpfs).f_bavail * os.statvfs(small_tmpfs).f_frsize
    # Leave room for a little less than the original, so the longer result cannot fit.
    (small_tmpfs / "filler.bin").write_bytes(b"\0" * max(0, free - len(before.encode()) // 2))
    result = run(tool, *FORMAT[tool], "a.py", cwd=small_tmpfs)
    assert (small_tmpfs / "a.py").read_text() == before
    assert result.returncode == 2, result.stderr
    assert "No space left on device" in result.stderr
    assert leftovers(small_tmpfs) == []


def strace_works():
    """strace is installed and may trace here (a container can forbid ptrace)."""
    if shutil.which("strace") is None:
        return False
    return subprocess.run(["strace", "-o", os.devnull, "true"], capture_output=True).returncode == 0


@pytest.mark.skipif(not strace_works(), reason="needs strace, allowed to trace")
@pytest.mark.parametrize("tool", TOOLS)
@pytest.mark.parametrize("syscall,when", [("openat", 1), ("openat", 2), ("fchmod", 1), ("fsync", 1),
                                          ("rename", 1)])
def test_an_interrupt_at_any_step_leaves_the_file_old_or_new(tool, syscall, when, tmp_path):
    """SIGINT delivered by strace at the given system call (the file's first and second
    opening; after the new text is written, at the temporary copy's fchmod and fsync;
    the rename): the file is then the old one or the new one, never empty or cut, no
    temporary copy is left, and the run says it was interrupted."""
    before = big_ugly_file(tmp_path / "a.py", 2000)
    trace = ["strace", "-f", "-qq", "-o", os.devnull, "-e", f"trace={syscall}",
             "-e", f"inject={syscall}:signal=INT:when={when}"]
    if syscall == "openat":
        trace[1:1] = ["-P", "a.py"]
    result = run(tool, *FORMAT[tool], "a.py", cwd=tmp_path, prefix=trace)
    text = (tmp_path / "a.py").read_text()
    assert text == before or text == formatted(tool, before, tmp_path), result.stderr
    assert leftovers(tmp_path) == []
    assert result.returncode == 130 and "interrupted" in result.stderr, result.stderr
    assert "Traceback" not in result.stderr


def formatted(tool, text, tmp_path):
    copy = tmp_path / "copy"
    copy.mkdir(exist_ok=True)
    (copy / "a.py").write_text(text)
    run(tool, *FORMAT[tool], "a.py", cwd=copy)
    return (copy / "a.py").read_text()


# --- only regular files, bounded -----------------------------------------------------

@pytest.fixture
def odd_files(tmp_path):
    """A folder with a source file, a FIFO and a symbolic link to /dev/zero, all *.py."""
    (tmp_path / "good.py").write_text("import os\n")
    os.mkfifo(tmp_path / "pipe.py")
    (tmp_path / "zero.py").symlink_to("/dev/zero")
    return tmp_path


@pytest.mark.parametrize("tool", TOOLS)
@pytest.mark.parametrize("verb", ["check", "lint", "format"])
def test_fifos_and_devices_in_a_folder_are_skipped(tool, verb, odd_files):
    args = (verb, "--isolated", ".") if tool == "tidewright" else (verb, ".")
    result = run(tool, *args, cwd=odd_files)
    assert result.returncode != 2, result.stderr
    assert "pipe.py" not in result.stderr + result.stdout
    assert "zero.py" not in result.stderr + result.stdout


@pytest.mark.parametrize("tool", TOOLS)
@pytest.mark.parametrize("verb", ["check", "lint", "format"])
@pytest.mark.parametrize("name,kind", [("pipe.py", "named pipe"), ("zero.py", "device")])
def test_a_fifo_or_device_named_is_an_error(tool, verb, name, kind, odd_files):
    args = (verb, "--isolated", name, "good.py") if tool == "tidewright" else (verb, name, "good.py")
    result = run(tool, *args, cwd=odd_files)
    assert result.returncode == 2
    assert f"{name}: cannot be read: not a regular file" in result.stderr
    if tool == "tidewright":
        assert kind in result.stderr
    assert "Traceback" not in result.stderr


def test_check_files_refuses_a_fifo_at_once(odd_files, settings):
    with pytest.raises(OSError, match=r"pipe.py: not a regular file"):
        tidewright_core.check_files([str(odd_files / "good.py"), str(odd_files / "pipe.py")], settings)


@pytest.mark.parametrize("verb", ["check", "lint", "format"])
def test_a_file_above_the_size_limit_is_reported_not_read(verb, tmp_path):
    (tmp_path / "pyproject.toml").write_text("[tool.tidewright]\nmax-file-size = 100\n")
    (tmp_path / "big.py").write_text("x = 1\n" * 50)
    (tmp_path / "small.py").write_text("x = 1\n")
    result = run("tidewright", verb, "big.py", "small.py", cwd=tmp_path)
    assert result.returncode == 2
    assert "big.py: cannot be read: larger than the limit of 100 bytes (300 bytes)" in result.stderr


# --- containment -------------------------------------------------------------------

@pytest.mark.parametrize("tool,args,megabytes,said", [
    ("tidewright", ("format", "--isolated"), 400, "huge.py: not formatted: out of memory"),
    ("twc", ("format",), 400, "huge.py: not formatted: out of memory"),
    ("twc", ("check", "--jobs", "1"), 250, "huge.py: not checked: out of memory"),
    ("tidewright", ("check", "--isolated", "--jobs", "1"), 250, "huge.py:1:1: TW000 "),
])
def test_running_out_of_memory_on_one_file_spares_the_others(tool, args, megabytes, said, tmp_path):
    """An address-space limit that the small file fits in and the huge one does not."""
    (tmp_path / "huge.py").write_text("x = [" + "1, " * 2_000_000 + "]\n")
    (tmp_path / "small.py").write_text(UGLY)
    result = run(tool, *args, "huge.py", "small.py", cwd=tmp_path, limits={resource.RLIMIT_AS: megabytes << 20})
    assert said in result.stderr + result.stdout
    if args[0] == "format":
        assert result.returncode == 2
        assert (tmp_path / "small.py").read_text() == NEAT
    else:
        assert "small.py:1:1: TW201" in result.stdout


def test_one_file_at_fault_is_its_own_row_in_the_batch_calls(run_python):
    """A file whose analysis runs out of memory is its TW000 row; the others are
    checked (under an address-space limit in a fresh interpreter)."""
    result = run_python("""
        import resource, tidewright_core
        from tidewright.models import Settings
        huge = ("x = [" + "1, " * 3_000_000 + "]\\n").encode()
        resource.setrlimit(resource.RLIMIT_AS, (500 << 20, 500 << 20))
        rows = tidewright_core.lint_files([("huge.py", huge), ("a.py", b"import os\\n")], ["F", "TC"], [], 1)
        print(rows[0][0][3] if rows[0] else rows[0], "F401" in [r[3] for r in rows[1]])
    """)
    assert result.stdout.split() == ["TW000", "True"], result.stderr


# --- messages, exits -----------------------------------------------------------------

@pytest.mark.parametrize("args,message", [
    (("check", "--jobs", "99999999999999999999", "."), "argument --jobs: too large"),
    (("format", "--width", "30", "."), "argument --width: must be from 40 to 200: 30"),
    (("format", "--width", "201", "."), "argument --width: must be from 40 to 200: 201"),
])
def test_flags_out_of_range_are_usage_errors(args, message, tmp_path):
    result = run("tidewright", *args, cwd=tmp_path)
    assert result.returncode == 2
    assert message in result.stderr


@pytest.mark.parametrize("table,message", [
    ("line-length = 99999999999999999999", "'line-length' is too large (at most 18446744073709551615)"),
    ("select = " + "[" * 100_000 + "]" * 100_000, "arrays or tables nested too deeply"),
    ("format-width = 20", "'format-width' must be from 40 to 200, not 20"),
    ("max-file-size = -1", "'max-file-size' must be a non-negative integer"),
])
def test_bad_configuration_is_one_line_and_exit_2(table, message, tmp_path):
    (tmp_path / "pyproject.toml").write_text(f"[tool.tidewright]\n{table}\n")
    (tmp_path / "a.py").write_text("x = 1\n")
    for verb in ("check", "format"):
        result = run("tidewright", verb, "a.py", cwd=tmp_path)
        assert result.returncode == 2
        assert message in result.stderr
        assert "Traceback" not in result.stderr and len(result.stderr.splitlines()) == 1


@pytest.mark.parametrize("tool,args", [
    ("tidewright", ("check", "--isolated", "a.py")),
    ("tidewright", ("lint", "--isolated", "a.py")),
    ("twc", ("check", "a.py")),
    ("twc", ("dump", "a.py")),
    ("twc", ("tokenize", "a.py")),
])
def test_output_to_a_full_device_is_a_failure(tool, args, tmp_path):
    (tmp_path / "a.py").write_text("import os\nx=1\n")
    with open("/dev/full", "w") as full:
        result = run(tool, *args, cwd=tmp_path, stdout=full)
    assert result.returncode == 2
    assert "the output cannot be written: No space left on device" in result.stderr
    assert "Traceback" not in result.stderr


def test_twc_batch_answers_a_blank_line_and_fails_on_a_full_device(tmp_path):
    twc = twc_path()
    question = '{"id": 1, "src": "x"}\n\n{"id": 2, "src": "x ="}\n'
    answers = subprocess.run([twc, "batch", "--mode", "compile", "--grammar", "3.12"], input=question,
                             capture_output=True, text=True, timeout=HANG_GUARD).stdout.splitlines()
    assert [a.split(",")[0] for a in answers] == ['{"id": 1', '{"id": null', '{"id": 2']
    assert '"BadQuestion"' in answers[1]
    with open("/dev/full", "w") as full:
        result = subprocess.run([twc, "batch", "--mode", "compile", "--grammar", "3.12"], input=question,
                                stdout=full, stderr=subprocess.PIPE, text=True, timeout=HANG_GUARD)
    assert result.returncode == 2
    assert "the output cannot be written: No space left on device" in result.stderr


def test_batch_arguments_that_lie_are_refused_cleanly(settings):
    class Huge:
        def __len__(self):
            return 2**62

        def __getitem__(self, index):
            return ("a.py", b"")

    import collections.abc
    collections.abc.Sequence.register(Huge)
    for call in (lambda: tidewright_core.lint_files(Huge(), [], []),
                 lambda: tidewright_core.lint_files([], Huge(), []),
                 lambda: tidewright_core.check_files(Huge(), settings)):
        with pytest.raises(OverflowError, match="claims 4611686018427387904 items"):
            call()
    fields = {name: getattr(settings, name) for name in ("profile", "line_length", "select", "ignore")}
    with pytest.raises(TypeError, match="settings must be a tidewright.models.Settings"):
        tidewright_core.check_source("a.py", b"x = 1\n", fields)
    with pytest.raises(TypeError, match="settings must be a tidewright.models.Settings"):
        tidewright_core.check_files([], fields)


NESTED_FSTRINGS = "x = " + 'f"{' * 148 + "1" + '}"' * 148 + "\n"  # compiles under 3.12, too deep for us


def test_a_file_too_deep_for_the_core_is_declined_not_misjudged(tmp_path):
    """Under an interpreter older than the checked grammar, its compile() would refuse
    the 3.12 syntax with a wrong TW001: the file is declined with a note instead."""
    (tmp_path / "deep.py").write_text(NESTED_FSTRINGS)
    result = run("tidewright", "lint", "--isolated", "deep.py", cwd=tmp_path)
    assert "TW001" not in result.stdout
    assert result.returncode == 2
    if tidewright_core.PYTHON_GRAMMAR != "3.%d" % sys.version_info.minor:
        assert "cannot judge the 3.12 grammar in its place" in result.stderr
    twc = subprocess.run([twc_path(), "lint", "deep.py"], cwd=tmp_path, capture_output=True, text=True,
                         timeout=HANG_GUARD)
    assert "does not compile" not in twc.stderr
    assert "nested deeper than the checker follows, not linted" in twc.stderr


# --- Ctrl-C between files --------------------------------------------------------------

def test_ctrl_c_stops_a_long_batch_call_between_files(run_python):
    """SIGINT while lint_files works: the call itself raises KeyboardInterrupt (it used to
    run to the end, and the interrupt came only after it returned)."""
    script = textwrap.dedent("""
        import os, signal, sys, threading, tidewright_core
        source = ("def f(a, b):\\n    return [a + b for a in range(b)]\\n" * 3000).encode()
        snapshots = [(f"m{i}.py", source) for i in range(200)]
        result = None
        threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
        try:
            result = tidewright_core.lint_files(snapshots, ["E", "F"], [], 1)
        except KeyboardInterrupt:
            print("interrupted", "after the call" if result is not None else "in the call")
    """)
    result = run_python(script)
    assert result.stdout.strip() == "interrupted in the call", result.stderr


CELL = '{"cell_type": "code", "source": "x=1", "metadata": {}, "outputs": [], "execution_count": null}'


@pytest.mark.parametrize("document,reason", [
    ('{"nbformat": 4, "nbformat_minor": 5, "metadata": {"kernelspec": {"language": "R"}}, "cells": [%s]}' % CELL,
     "not a Python notebook (its language is R)"),
    ('{"nbformat": 3, "nbformat_minor": 0, "metadata": {}, "cells": [%s]}' % CELL,
     "not a notebook of format 4 (nbformat)"),
    ('{"nbformat": 4, "nbformat": 4, "nbformat_minor": 5, "metadata": {}, "cells": [%s]}' % CELL,
     "the notebook holds duplicate JSON keys"),
])
def test_a_notebook_left_unchanged_says_the_real_reason(document, reason, tmp_path):
    (tmp_path / "n.ipynb").write_text(document)
    result = run("tidewright", "format", "--isolated", "n.ipynb", cwd=tmp_path)
    assert f"n.ipynb: left unchanged: {reason}" in result.stderr
    assert (tmp_path / "n.ipynb").read_text() == document


@pytest.mark.parametrize("verb,note,code", [
    ("check", "checking one file at a time", "TW301"),
    ("lint", "linting with one", "F401"),
])
def test_worker_threads_that_cannot_start_are_said_and_the_run_goes_on(verb, note, code, run_python, tmp_path):
    """Under an address-space limit with room for one 64 MiB thread stack but not for
    eight, the run says so and still checks every file with one thread."""
    for number in range(10):
        (tmp_path / f"m{number}.py").write_text("import os\n")
    result = run_python(f"""
        import os, resource, sys
        size = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmSize:"))
        room = (size << 10) + (200 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (room, room))
        from tidewright.cli import main
        sys.exit(main(["{verb}", "--isolated", "--jobs", "8", *sorted(os.listdir("."))]))
    """, cwd=tmp_path)
    assert f"cannot start the worker threads" in result.stderr and note in result.stderr
    assert sorted(line.split(":")[0] for line in result.stdout.splitlines() if code in line) == \
        [f"m{number}.py" for number in range(10)]
    assert result.returncode == 1, result.stderr


@pytest.mark.parametrize("tool", TOOLS)
def test_endless_standard_input_is_refused_at_the_size_limit(tool, tmp_path):
    with open("/dev/zero", "rb") as zero:
        result = subprocess.run(command(tool, "check", "-"), stdin=zero, cwd=tmp_path, capture_output=True,
                                text=True, timeout=HANG_GUARD, env=dict(os.environ, PYTHONPATH=PYTHONPATH))
    assert result.returncode == 2
    assert "-: cannot be read: larger than the limit of 67108864 bytes" in result.stderr
