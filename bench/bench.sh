#!/bin/sh
# Prints start-up, idle, memory and probe figures of the real program (build/corvane-dnslens,
# or the path in DNSLENS_BINARY) run under Xvfb against the local DNS responder in private
# namespaces. Needs root, or user namespaces. Not part of the test suite: nothing is asserted.
# Arguments go to bench.py (--idle SECONDS, --rounds N).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/dnslens-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT INT TERM

flags="-std=c++20 -O2 -Wall -Wextra -Wpedantic"
# shellcheck disable=SC2086 # the flags are meant to split
g++ $flags -o "$scratch/bare_probe" "$here/bare_probe.cpp"
# shellcheck disable=SC2086
g++ $flags -shared -fPIC -o "$scratch/frame_counter.so" "$here/frame_counter.cpp" -ldl

# shellcheck disable=SC2046,SC2086 # pkg-config's flags are meant to split
g++ $flags -o "$scratch/bare_window" "$here/bare_window.cpp" \
  -I/usr/include/imgui/backends $(pkg-config --cflags --libs imgui stb glfw3) -lGL

# Debian's python3: it has dnslib, which another python3 earlier on PATH may lack.
/usr/bin/python3 "$here/bench.py" --frame-counter "$scratch/frame_counter.so" \
  --bare-probe "$scratch/bare_probe" --bare-window "$scratch/bare_window" "$@"
