#!/usr/bin/env bash
# Prints the Python interpreters the module is built and tested for: the default
# python3 and, when pyenv has them, 3.12 and 3.13 (each grammar road runs for real).
# TW_PYTHONS (space-separated) overrides the list.
if [ -n "${TW_PYTHONS:-}" ]; then echo "$TW_PYTHONS"; exit 0; fi
list=("$(command -v python3)")
if root=$(pyenv root 2>/dev/null); then
  for v in 3.12 3.13; do
    for exe in "$root"/versions/"$v".*/bin/python"$v"; do
      [ -x "$exe" ] && { list+=("$exe"); break; }
    done
  done
fi
echo "${list[@]}"
