#!/usr/bin/env bash
# Configures build/ (an optimised build, debug information kept) and builds every target, or
# only the targets named. --program configures without the test suites (so without
# GoogleTest) and builds the program alone: ./run.sh does that. --no-tests configures the same
# way and builds every target, the package's files among them: scripts/package.sh does that.
# Usage: scripts/build.sh [--program | --no-tests | target...]
set -euo pipefail
cd "$(dirname "$0")/.."
tests=ON
targets=()
case "${1:-}" in
  --program) tests=OFF; targets=(--target corvane-dnslens) ;;
  --no-tests) tests=OFF ;;
  *) for target in "$@"; do targets+=(--target "$target"); done ;;
esac
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDNSLENS_TESTS=$tests >/dev/null
cmake --build build -j"$(nproc)" "${targets[@]}"
