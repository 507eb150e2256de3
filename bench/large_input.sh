#!/bin/sh
# Prints how long the configured-resolver reader takes on 20 MB resolv.conf files and how long
# the probe takes to de-duplicate a million addresses (bench/large_input.cpp). Not part of the
# test suite: nothing is asserted.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
scratch=$(mktemp -d /tmp/dnslens-large-input.XXXXXX)
trap 'rm -rf "$scratch"' EXIT INT TERM

g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -pthread -I"$root" -o "$scratch/large_input" \
  "$here/large_input.cpp" "$root/probe/resolv_conf.cpp" "$root/probe/probe.cpp" \
  "$root/probe/nameservers_unix.cpp" "$root/probe/resolver_unix.cpp" "$root/kit/deadline.cpp"
"$scratch/large_input" "$scratch"
