#!/usr/bin/env bash
# Cross-builds the Windows test runner and the Windows program (optimised and stripped, as it
# ships) with mingw-w64, packs the program into its installer and portable zip, and runs the
# runner under Wine, in a Wine prefix of its own inside the build folder. The end-to-end
# suites (tests/e2e) then install the program into that same prefix and run it there: a first
# start takes minutes.
# Usage: tests/windows/run.sh <build-dir>
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
mkdir -p -- "$1"
build_dir=$(cd -- "$1" && pwd)

for tool in wine wineboot wineserver x86_64-w64-mingw32-g++-posix makensis xvfb-run; do
  if ! command -v "$tool" >/dev/null; then
    if [[ "${CI:-}" == true ]]; then
      echo "Windows suite: $tool is not installed" >&2
      exit 1
    fi
    echo "Windows suite skipped: $tool is not installed"
    exit 0
  fi
done

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$build_dir" -j2 --target dnslens_windows_test corvane-dnslens
(cd "$build_dir" && cpack -G "NSIS;ZIP" >/dev/null)

# What Wine's menu builder makes (menus, desktop entries, icons) stays in the prefix, not the
# real HOME.
export WINEPREFIX="$build_dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
export XDG_DATA_HOME="$WINEPREFIX/xdg-data" XDG_CONFIG_HOME="$WINEPREFIX/xdg-config"
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  started=$SECONDS
  wineboot -i
  wineserver -w
  echo "Wine prefix created in $((SECONDS - started)) s"
fi

# On a display of its own, where Wine keeps the notification area the balloon test needs;
# Wine's own processes end before the display does.
exec xvfb-run -a -s "-nolisten tcp" sh -c \
  'status=0; wine "$1" || status=$?; wineserver -w; exit "$status"' \
  sh "$build_dir/tests/windows/dnslens_windows_test.exe"
