#!/usr/bin/env bash
# Builds the suites with a sanitizer and runs them (not the end-to-end suite, which drives
# the ordinary build's binary). Usage: scripts/sanitize.sh address|thread
set -euo pipefail
cd "$(dirname "$0")/.."
kind=$1
dir=build-$kind
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDNSLENS_SANITIZE="$kind" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j2 -LE e2e
