#!/usr/bin/env bash
# Installs what the test suite needs beyond tools/setup.sh (tests/run calls it; quick
# when everything is there): GoogleTest, clang 19 with its sanitizer and libFuzzer
# runtimes, Node and npm with the CPython oracle (pyodide builds) and the SARIF schema,
# pinned pytest, jsonschema and mypy (its stubtest checks the stubs) for every Python
# of tools/pythons.sh, and the lint peers (pyflakes, pycodestyle, flake8, ruff) and IPython
# (the notebook corpus test) and MkDocs (the documentation site) for python3; the language
# server's protocol library and its test client (pygls, lsprotocol, pytest-lsp) for every Python.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
source tools/apt.sh

# strace: the safety tests inject interrupts at chosen system calls; neovim: its built-in
# LSP client drives the language server in the editor test
apt_need libgtest-dev clang-19=clang++-19 libclang-rt-19-dev nodejs=node npm=npm strace=strace neovim=nvim
apt_install

PINS=(pytest==9.2.0 jsonschema==4.26.0 mypy==2.4.1)
# The language server (the server extra) and its end-to-end tests. cattrs is held below
# 25: with later releases lsprotocol's client cannot read a notebook selector.
SERVER=(pygls==2.1.1 lsprotocol==2025.0.0 cattrs==24.1.3 pytest-lsp==1.0.1 pytest-asyncio==1.5.0)
PEERS=(pyflakes==3.4.0 pycodestyle==2.14.0 flake8==7.3.0 ruff==0.17.7)
# The documentation site (tests/run builds it with --strict).
DOCS=(mkdocs==1.6.1)
# The notebook corpus test reads cells as IPython runs them (its input transformer).
NOTEBOOK=(ipython==8.12.3)

# Installs the pins that `py` lacks (or has in another version).
pip_pins() {
  local py=$1; shift
  local missing
  missing=$("$py" - "$@" <<'PY'
import sys
from importlib.metadata import PackageNotFoundError, version
for pin in sys.argv[1:]:
    name, wanted = pin.split("==")
    try:
        if version(name) == wanted:
            continue
    except PackageNotFoundError:
        pass
    print(pin)
PY
)
  if [ -n "$missing" ]; then
    # shellcheck disable=SC2086
    "$py" -m pip install -q --disable-pip-version-check --root-user-action=ignore $missing
  fi
}

for py in $(bash tools/pythons.sh); do
  pip_pins "$py" "${PINS[@]}" "${SERVER[@]}"
done
pip_pins python3 "${PEERS[@]}" "${NOTEBOOK[@]}" "${DOCS[@]}"

# npm packages: installed (exactly as locked) when what package.json asks is missing.
for dir in tests/oracle tests/python; do
  [ -f "$dir/package-lock.json" ] || continue
  if ! { [ -d "$dir/node_modules" ] && (cd "$dir" && npm ls --depth=0 >/dev/null 2>&1); }; then
    (cd "$dir" && npm ci --no-audit --no-fund)
  fi
done
