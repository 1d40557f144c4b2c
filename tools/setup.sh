#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine (run as root,
# or with sudo available): compiler tools, PCRE2, GoogleTest, clang with its
# sanitizer and libFuzzer runtimes (the sanitizer build and fuzz targets), pytest for
# every Python that the tests use, and the CPython oracle (pyodide builds from npm).
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in g++ cmake ninja-build libpcre2-dev libgtest-dev nodejs npm clang-19 libclang-rt-19-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || command -v "${pkg%-build}" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

for py in $(bash tools/pythons.sh); do
  "$py" -m pytest --version >/dev/null 2>&1 || "$py" -m pip install -q pytest
done

# The peers of the compatibility lint's differential test and benchmark, pinned.
python3 -m pip install -q pyflakes==3.4.0 pycodestyle==2.14.0 flake8==7.3.0 ruff==0.17.7

if [ -f tests/oracle/package.json ]; then
  (cd tests/oracle && { [ -f package-lock.json ] && npm ci --no-audit --no-fund || npm install --no-audit --no-fund; })
fi
