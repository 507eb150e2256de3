#!/usr/bin/env bash
# Configures build/ (an optimised build, debug information kept) and builds every target, or
# only the targets named. --program configures the program alone, without the test suites (so
# without GoogleTest), and builds it: ./run.sh does that.
# Usage: scripts/build.sh [--program | target...]
set -euo pipefail
cd "$(dirname "$0")/.."
tests=ON
targets=()
if [ "${1:-}" = --program ]; then
  tests=OFF
  targets=(--target corvane-dnslens)
else
  for target in "$@"; do
    targets+=(--target "$target")
  done
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDNSLENS_TESTS=$tests >/dev/null
cmake --build build -j"$(nproc)" "${targets[@]}"
