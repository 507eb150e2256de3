#!/bin/sh
# Builds wrap_bench in build/ and prints how long a label takes to wrap and draw 20 MB of
# text. Not part of the test suite: nothing is asserted.
set -eu
cd "$(dirname "$0")/.."
[ -f build/CMakeCache.txt ] || scripts/build.sh
cmake --build build --target wrap_bench >/dev/null
build/bench/wrap_bench
