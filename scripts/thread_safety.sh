#!/usr/bin/env bash
# Builds every target with clang, its lock analysis (-Wthread-safety) and our usual warnings,
# all as errors, in a build folder of its own; runs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-thread-safety
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Wthread-safety -Werror" \
  >/dev/null
cmake --build "$dir" -j"$(nproc)"
