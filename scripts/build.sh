#!/usr/bin/env bash
# Configures and builds the program and its tests in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
# The ordinary build carries no sanitizer (scripts/sanitize.sh builds those beside it).
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDNSLENS_SANITIZE= "$@" >/dev/null
cmake --build build -j"$(nproc)"
