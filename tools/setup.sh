#!/usr/bin/env bash
# Installs what building and running tidewright needs on a Debian machine (run as
# root, or with sudo available): a C++ compiler, CMake, Ninja, PCRE2, and pip with the
# Python headers. Quick when everything is there. What the tests need besides is
# installed by tools/setup-tests.sh, which tests/run calls.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/apt.sh

apt_need g++=g++ cmake=cmake ninja-build=ninja libpcre2-dev

# pip, venv and the headers of the python3 that `pip install .` builds for.
python3 -m pip --version >/dev/null 2>&1 || apt_need python3-pip
python3 -c 'import ensurepip' 2>/dev/null || apt_need python3-venv  # python3 -m venv
python3 - <<'PY' || apt_need python3-dev
import os, sys, sysconfig
sys.exit(0 if os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")) else 1)
PY
apt_install
