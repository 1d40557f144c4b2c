"""Runs a Python script inside the real CPython of a grammar (the pyodide builds of the
CPython oracle, installed by `npm install` in tests/oracle) and returns what it printed.
Shared by the table generators in this folder."""
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_NODE_MODULES = os.path.join(ROOT, "tests", "oracle", "node_modules")

RUNNER = r'''
const {loadPyodide} = require(process.argv[1]);
(async () => {
  const py = await loadPyodide();
  let out = "";
  py.setStdout({batched: (s) => { out += s + "\n"; }});
  py.runPython(require("fs").readFileSync(0, "utf8"));
  process.stdout.write(out);
})();
'''


def run(version, script, node_modules=DEFAULT_NODE_MODULES):
    """stdout of `script` run by CPython `version` ("3.12", "3.13" or "3.14")."""
    package = os.path.join(os.path.abspath(node_modules), "pyodide" + version.replace(".", ""))
    done = subprocess.run(["node", "-e", RUNNER, package], input=script, capture_output=True, text=True,
                          check=True)
    return done.stdout
