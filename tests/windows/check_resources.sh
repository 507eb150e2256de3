#!/usr/bin/env bash
# Reads the resources of the cross-built Windows executable back with pefile, building it
# first if tests/windows/run.sh has not. Needs mingw-w64, not Wine.
# Usage: tests/windows/check_resources.sh <build-dir>
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
mkdir -p -- "$1"
build_dir=$(cd -- "$1" && pwd)

missing=
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || missing=$tool
done
/usr/bin/python3 -c 'import pefile' 2>/dev/null || missing=python3-pefile
if [[ -n "$missing" ]]; then
  if [[ "${CI:-}" == true ]]; then
    echo "Windows resources: $missing is not installed" >&2
    exit 1
  fi
  echo "Windows resources check skipped: $missing is not installed"
  exit 0
fi

# The same configuration as tests/windows/run.sh, so the two share one build folder.
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$build_dir" -j2 --target corvane-dnslens
/usr/bin/python3 "$source_dir/tests/windows/resources_test.py" \
  "$build_dir/corvane-dnslens.exe" -v
