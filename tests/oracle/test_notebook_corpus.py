"""The CI part of the notebook corpus (one pinned package; the full run is
`tests/oracle/notebook_corpus.py`, named in the README): every notebook formatted or
refused, and each formatted one kept to the promises checked there."""
import notebook_corpus


def test_notebook_corpus_smoke(capsys):
    for options in ([], ["--width", "40", "--hug"]):
        status = notebook_corpus.main(["--smoke"] + options)
        report = capsys.readouterr().out
        assert status == 0, report
        assert "formatted" in report, report
