#!/bin/sh
# Prints how long one run of the report program (build/corvane-dnslens-report, or the path in
# DNSLENS_REPORT_BINARY) takes in private namespaces: against a local resolver and stand-ins
# for public resolvers that all answer, and against servers that all stay silent, where every
# question waits out its own deadline. Its peak memory too. Needs root, or user namespaces.
# Not part of the test suite: nothing is asserted. Argument: runs per case (default 5).
set -eu
cd "$(dirname "$0")/.."
[ -f build/CMakeCache.txt ] || scripts/build.sh
cmake --build build --target corvane-dnslens-report >/dev/null
# Debian's python3: it has dnslib, which another python3 earlier on PATH may lack.
/usr/bin/python3 bench/report_bench.py "${1:-5}"
