"""Neovim's built-in LSP client (headless) drives the language server: it opens a
file, receives the diagnostics the command line gives for it, and formats the buffer
to the command line's result."""

import json
import os
import shutil
import subprocess
import sys

import pytest

import tidewright
import tidewright_core

pytest.importorskip("pygls")
NVIM = shutil.which("nvim")
pytestmark = pytest.mark.skipif(NVIM is None, reason="needs Neovim (Debian's neovim)")

SCRIPT = """
local server = vim.fn.json_decode(vim.env.TW_SERVER_COMMAND)
local report = vim.env.TW_REPORT
local id = vim.lsp.start_client({ name = "tidewright", cmd = server, root_dir = vim.fn.getcwd() })
vim.lsp.buf_attach_client(0, id)
local seen = vim.wait(30000, function() return #vim.diagnostic.get(0) > 0 end, 50)
local found = {}
for _, d in ipairs(vim.diagnostic.get(0)) do
  local lsp = (d.user_data or {}).lsp or {}
  table.insert(found, { line = d.lnum + 1, column = d.col + 1, code = d.code or lsp.code, message = d.message })
end
vim.wait(30000, function() return vim.lsp.get_client_by_id(id).initialized end, 50)
if vim.lsp.buf.format then
  vim.lsp.buf.format({ timeout_ms = 60000 })
else
  vim.lsp.buf.formatting_sync(nil, 60000)
end
local text = table.concat(vim.api.nvim_buf_get_lines(0, 0, -1, false), "\\n") .. "\\n"
local out = io.open(report, "w")
out:write(vim.fn.json_encode({ seen = seen, diagnostics = found, text = text }))
out:close()
vim.lsp.stop_client(id)
vim.cmd("qa!")
"""


def test_neovim_gets_diagnostics_and_formats(tmp_path):
    source = "import os\nx=1\nprint( x )\n"
    path = tmp_path / "module.py"
    path.write_text(source)
    (tmp_path / "drive.lua").write_text(SCRIPT)
    report = tmp_path / "report.json"
    env = {"TW_SERVER_COMMAND": json.dumps([sys.executable, "-m", "tidewright", "server"]),
           "TW_REPORT": str(report), "HOME": str(tmp_path), "XDG_CONFIG_HOME": str(tmp_path),
           "XDG_DATA_HOME": str(tmp_path), "XDG_STATE_HOME": str(tmp_path)}
    # the server runs in the file's folder: it must find the same module and package
    env = {**os.environ, **env, "PYTHONPATH": os.pathsep.join([
        os.path.dirname(tidewright_core.__file__), os.path.dirname(os.path.dirname(tidewright.__file__))])}
    subprocess.run([NVIM, "--headless", "-u", "NONE", "-i", "NONE", "-n", str(path), "-c", "luafile drive.lua"],
                   cwd=tmp_path, env=env, timeout=120, check=False, capture_output=True, stdin=subprocess.DEVNULL)
    found = json.loads(report.read_text())
    assert found["seen"] is True
    rows = []
    for command in ("check", "lint"):
        done = subprocess.run([sys.executable, "-m", "tidewright", command, "--output-format", "json",
                               "--stdin-filename", str(path), "-"], input=source.encode(), capture_output=True,
                              cwd=tmp_path, env=env, check=False)
        rows += [(row["line"], row["column"], row["code"], row["message"]) for row in json.loads(done.stdout)]
    assert sorted((d["line"], d["column"], d["code"], d["message"]) for d in found["diagnostics"]) == sorted(rows)
    formatted = subprocess.run([sys.executable, "-m", "tidewright", "format", "--stdin-filename", str(path), "-"],
                               input=source.encode(), capture_output=True, cwd=tmp_path, env=env, check=True).stdout.decode()
    assert formatted != source
    assert found["text"] == formatted
