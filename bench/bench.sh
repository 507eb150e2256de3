#!/bin/sh
# Prints start-up, idle, memory and probe figures of the real program (build/corvane-dnslens,
# or the path in DNSLENS_BINARY) run under Xvfb against the local DNS responder in private
# namespaces. Needs root, or user namespaces. Not part of the test suite: nothing is asserted.
# Arguments go to bench.py (--idle SECONDS, --rounds N).
set -eu
cd "$(dirname "$0")/.."
[ -f build/CMakeCache.txt ] || scripts/build.sh
cmake --build build --target corvane-dnslens bare_probe bare_window floor_window frame_counter \
  >/dev/null

# Debian's python3: it has dnslib, which another python3 earlier on PATH may lack.
/usr/bin/python3 bench/bench.py --frame-counter "$PWD/build/bench/libframe_counter.so" \
  --bare-probe "$PWD/build/bench/bare_probe" --bare-window "$PWD/build/bench/bare_window" \
  --floor-window "$PWD/build/bench/floor_window" "$@"
