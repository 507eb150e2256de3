#!/usr/bin/env bash
# Cross-builds the Windows test runner, the Windows program and the report program (optimised
# and stripped, as they ship) with mingw-w64, packs them into the installer and portable zip with their
# SHA256SUMS (and, in older/, into an installer of an older version number, to upgrade from),
# and runs the runner under Wine, in a Wine prefix of its own inside the build folder. The end-to-end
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
cmake --build "$build_dir" -j2 --target dnslens_windows_test dnslens_dialogs corvane-dnslens \
  corvane-dnslens-report
(cd "$build_dir" && cpack -G "NSIS;ZIP" >/dev/null)
# The same program under an older version number, for the installer's upgrade and downgrade
# tests; in a folder of its own, which keeps it out of the release's SHA256SUMS.
(cd "$build_dir" && cpack -G NSIS -B "$build_dir/older" -D CPACK_PACKAGE_VERSION=0.9.0 \
  -D CPACK_PACKAGE_FILE_NAME=corvane-dnslens-0.9.0-win64 >/dev/null)

# Where Wine could write below a HOME (tests/e2e/harness.py home_snapshot): the suite fails
# when the real one changed there.
home_snapshot() {
  (cd -- "$1" && ls -A && find .local/share .config .cache/wine .wine ! -type d \
    -printf '%p %s %T@\n' 2>/dev/null || true) | sort
}
real_home=$HOME
home_before=$(home_snapshot "$real_home")

# Wine gets a HOME of its own in the prefix, and what its menu builder makes (menus, desktop
# entries, icons) stays there too, not in the real HOME (as tests/e2e/harness.py has it).
export WINEPREFIX="$build_dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
export HOME="$WINEPREFIX/home"
export XDG_DATA_HOME="$WINEPREFIX/xdg-data" XDG_CONFIG_HOME="$WINEPREFIX/xdg-config"
mkdir -p -- "$HOME"
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  started=$SECONDS
  wineboot -i
  wineserver -w
  echo "Wine prefix created in $((SECONDS - started)) s"
fi

# On a display of its own, where Wine keeps the notification area the balloon test needs;
# Wine's own processes end before the display does.
status=0
xvfb-run -a -s "-nolisten tcp" sh -c \
  'status=0; wine "$1" || status=$?; wineserver -w; exit "$status"' \
  sh "$build_dir/tests/windows/dnslens_windows_test.exe" || status=$?
if ! diff <(echo "$home_before") <(home_snapshot "$real_home") >&2; then
  echo "Windows suite: Wine changed the real HOME ($real_home), as listed above" >&2
  status=1
fi
exit "$status"
