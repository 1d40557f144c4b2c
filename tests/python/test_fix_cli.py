"""tidewright lint --fix, --fix-only, --diff and --unsafe-fixes, and the fixable and
unfixable configuration keys, through the command line."""
import pytest

from tidewright.cli import main

SOURCE = "import os\nimport sys\nx = 1;\nprint(sys, undefined)\n"
FIXED = "import sys\nx = 1\nprint(sys, undefined)\n"


def run(capsys, *argv):
    status = main(list(argv))
    captured = capsys.readouterr()
    return status, captured.out, captured.err


@pytest.fixture
def target(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    path = tmp_path / "m.py"
    path.write_text(SOURCE)
    return path


@pytest.mark.parametrize("flags,written,status,reported", [
    # the fixes made, then what remains reported (F821 has no fix)
    (["--fix"], FIXED, 1, ["F821"]),
    # the fixes made and nothing reported
    (["--fix-only"], FIXED, 0, []),
    # nothing written; the pending fix is exit status 1
    (["--diff"], SOURCE, 1, []),
    # selection limits what is fixed
    (["--fix", "--select", "E703"], "import os\nimport sys\nx = 1\nprint(sys, undefined)\n", 0, []),
])
def test_fix_flags(target, capsys, flags, written, status, reported):
    code, out, _err = run(capsys, "lint", *flags, "m.py")
    assert target.read_text() == written
    assert code == status
    for c in ("F401", "E703", "F821"):
        assert (f" {c} " in out) == (c in reported), out


def test_diff_prints_the_unified_diff(target, capsys):
    _code, out, _err = run(capsys, "lint", "--diff", "m.py")
    assert out.startswith("--- m.py\n+++ m.py\n")
    assert "-import os\n" in out and "-x = 1;\n" in out and "+x = 1\n" in out


@pytest.mark.parametrize("config,written", [
    ('fixable = ["E7"]\n', "import os\nimport sys\nx = 1\nprint(sys, undefined)\n"),
    ('unfixable = ["F401"]\n', "import os\nimport sys\nx = 1\nprint(sys, undefined)\n"),
    ('unfixable = ["E"]\n', "import sys\nx = 1;\nprint(sys, undefined)\n"),
])
def test_fixable_and_unfixable(target, capsys, config, written):
    (target.parent / "pyproject.toml").write_text("[tool.tidewright]\n" + config)
    run(capsys, "lint", "--fix-only", "m.py")
    assert target.read_text() == written


def test_show_fixes_counts_per_code(target, capsys):
    _code, _out, err = run(capsys, "lint", "--fix", "--show-fixes", "m.py")
    assert "Fixed in m.py:" in err and "1 × F401" in err and "1 × E703" in err


def test_a_file_that_does_not_compile_is_left_alone(tmp_path, monkeypatch, capsys):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "bad.py").write_text("import os\nx = (\n")
    code, out, _err = run(capsys, "lint", "--fix", "bad.py")
    assert (tmp_path / "bad.py").read_text() == "import os\nx = (\n"
    assert code == 1 and "TW001" in out


def test_rule_shows_the_fix_kind(capsys):
    _code, out, _err = run(capsys, "rule", "F401")
    assert "Fix: safe" in out
    _code, out, _err = run(capsys, "rule", "F821")
    assert "Fix: none" in out
