#!/usr/bin/env bash
# Builds every target with clang, which checks the lock annotations in any build, with every
# warning as an error, in a build folder of its own; runs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-thread-safety
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-Werror" \
  >/dev/null
cmake --build "$dir" -j"$(nproc)"
