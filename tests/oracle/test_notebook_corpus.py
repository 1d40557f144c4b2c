"""The CI part of the notebook corpus (one pinned package; the full run is
`tests/oracle/notebook_corpus.py`, named in the README): every notebook formatted or
refused, and each formatted one kept to the promises checked there."""
import notebook_corpus
import notebook_lint


def test_notebook_corpus_smoke(capsys):
    for options in ([], ["--width", "40", "--hug"]):
        status = notebook_corpus.main(["--smoke"] + options)
        report = capsys.readouterr().out
        assert status == 0, report
        assert "formatted" in report, report


def test_notebook_lint_smoke(capsys):
    """tidewright lint over the same notebooks: every row placed at its name in its cell,
    and the findings of F401, F821 and F841 as ruff's."""
    status = notebook_lint.main(["--smoke"])
    report = capsys.readouterr().out
    assert status == 0, report
    assert "0 do not" in report and "agreement" in report, report
