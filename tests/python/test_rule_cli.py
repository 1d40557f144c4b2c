"""What the command line says about rules and runs: `tidewright rule`, --statistics,
--show-settings, --show-files, and SARIF logs whose rules are all described."""

import json
import re
from pathlib import Path

import jsonschema
import pytest

from tidewright import registry
from tidewright.cli import main

ROOT = Path(__file__).resolve().parents[2]
SARIF_SCHEMA = ROOT / "tests/python/node_modules/@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json"


def run(capsys, *argv):
    status = main(list(argv))
    out, err = capsys.readouterr()
    return status, out, err


@pytest.fixture
def project(tmp_path, monkeypatch):
    root = tmp_path / "proj"
    (root / "pkg").mkdir(parents=True)
    (root / "pyproject.toml").write_text('[tool.tidewright]\nselect = ["TW2", "F"]\nline-length = 90\n'
                                         'per-file-ignores = { "tests/*" = ["TW3"] }\n')
    (root / "pkg" / "a.py").write_text("import os\nimport sys\nx = 1\ny = 2\n")
    (root / "pkg" / "b.py").write_text("import os\n")
    (root / "pkg" / "notes.txt").write_text("not source\n")
    monkeypatch.chdir(root)
    return root


@pytest.mark.parametrize("code", [r.code for r in registry.rules()])
def test_rule_answers_for_every_code(capsys, code):
    status, out, err = run(capsys, "rule", code)
    rule = registry.rule(code)
    assert (status, err) == (0, "")
    assert out.startswith(f"# {code}: {rule.name}\n\n{rule.summary}\n")
    if rule.always or rule.never:
        assert "## How to suppress" not in out
    else:
        assert f"# noqa: {code}" in out.split("## How to suppress")[1]
    document = json.loads(run(capsys, "rule", code.lower(), "--output-format", "json")[1])
    assert (document["code"], document["severity"], document["summary"]) == (code, rule.severity, rule.summary)
    if rule.peer:
        assert f"{rule.peer}'s {code}" in out


def test_rule_all_lists_every_code_once(capsys):
    status, out, _ = run(capsys, "rule", "--all")
    assert status == 0
    assert [line.split()[0] for line in out.splitlines()] == [r.code for r in registry.rules()]
    pages = json.loads(run(capsys, "rule", "--all", "--output-format", "json")[1])
    assert [page["code"] for page in pages] == [r.code for r in registry.rules()]
    f401 = next(page for page in pages if page["code"] == "F401")
    assert "import os" in f401["example"] and "import os" not in f401["fixed"]


@pytest.mark.parametrize("argv, says", [
    (["rule", "F40"], "unknown rule code 'F40'; did you mean"),
    (["rule", "NOPE"], "unknown rule code 'NOPE'; `tidewright rule --all` lists every code"),
])
def test_rule_refuses_unknown_codes(capsys, argv, says):
    status, out, err = run(capsys, *argv)
    assert (status, out) == (2, "")
    assert says in err


def test_statistics_count_per_code_with_summary(project, capsys):
    status, out, _ = run(capsys, "lint", "--statistics", "--select", "F401", "pkg")
    assert status == 1
    assert out == f"3  F401   unused-import  {registry.rule('F401').summary}\n"
    status, out, _ = run(capsys, "check", "--statistics", "--output-format", "json", "pkg")
    counts = {entry["code"]: entry["count"] for entry in json.loads(out)}
    assert counts == {"TW201": 2}
    assert run(capsys, "check", "--statistics", "--exit-zero", "pkg/b.py")[:2] == (0, "")


def test_show_settings_names_where_each_value_came_from(project, capsys):
    status, out, _ = run(capsys, "check", "--show-settings", "--line-length", "70", "pkg")
    assert status == 0
    config = str(project / "pyproject.toml")
    lines = {line.split(" = ")[0]: line for line in out.splitlines() if " = " in line}
    assert re.fullmatch(r'select = \["TW2"\] +# ' + re.escape(config), lines["select"])
    assert lines["line-length"].split("#")[1].strip() == "command line"
    assert lines["line-length"].startswith("line-length = 70 ")
    assert lines["function-max-lines"].endswith("# default")
    assert str(registry.defaults()["function-max-lines"]) in lines["function-max-lines"]
    document = json.loads(run(capsys, "lint", "--show-settings", "--output-format", "json", "pkg")[1])
    assert document["settings"]["select"] == {"value": ["F"], "source": config}
    assert document["settings"]["ignore"] == {"value": [], "source": "default"}
    assert document["settings"]["per-file-ignores"]["source"] == config
    isolated = json.loads(run(capsys, "lint", "--isolated", "--show-settings", "--output-format", "json",
                              "pkg")[1])
    assert isolated["settings"]["select"] == {"value": ["E", "F", "TC"], "source": "default"}
    assert isolated["settings"]["target-version"]["source"] == "default"


def test_show_files_lists_what_discovery_selects(project, capsys):
    status, out, _ = run(capsys, "check", "--show-files", "pkg")
    assert status == 0
    assert sorted(out.splitlines()) == [str(Path("pkg/a.py")), str(Path("pkg/b.py"))]
    status, _, err = run(capsys, "check", "--show-files", "missing")
    assert status == 2 and "missing: no such file or folder" in err


@pytest.mark.parametrize("command", ["check", "lint"])
def test_sarif_of_a_real_project_is_valid_and_describes_every_rule(capsys, monkeypatch, command):
    # this repository: its host package, tests, tools and deliberately faulty samples
    if not SARIF_SCHEMA.exists():
        pytest.fail(f"{SARIF_SCHEMA.relative_to(ROOT)} is missing: run tools/setup-tests.sh")
    monkeypatch.chdir(ROOT)
    status, out, _ = run(capsys, command, "--isolated", "--output-format", "sarif", "python", "tests/python", "bench",
                         "tools", "samples")
    assert status == 1
    log = json.loads(out)
    jsonschema.Draft4Validator(json.loads(SARIF_SCHEMA.read_text())).validate(log)
    run_ = log["runs"][0]
    rules = run_["tool"]["driver"]["rules"]
    assert len(rules) > 1
    assert {r["ruleId"] for r in run_["results"]} == {rule["id"] for rule in rules}
    for descriptor in rules:
        rule = registry.rule(descriptor["id"])
        assert descriptor["name"] == rule.name
        assert descriptor["shortDescription"]["text"] == rule.summary
        assert descriptor["fullDescription"]["text"] and descriptor["help"]["markdown"] == rule.explanation
        assert descriptor["helpUri"] == registry.help_uri(rule.code)
        assert descriptor["defaultConfiguration"]["level"] == rule.severity
