#!/bin/sh
# Builds large_input in build/ and prints how long the configured-resolver reader takes on
# 20 MB and sparse multi-gigabyte resolv.conf files, its peak memory, and how long the probe
# takes to de-duplicate a million addresses (bench/large_input.cpp). Not part of the test
# suite: nothing is asserted.
set -eu
cd "$(dirname "$0")/.."
[ -f build/CMakeCache.txt ] || scripts/build.sh
cmake --build build --target large_input >/dev/null
scratch=$(mktemp -d /tmp/dnslens-large-input.XXXXXX)
trap 'rm -rf "$scratch"' EXIT INT TERM
build/bench/large_input "$scratch"
