#!/usr/bin/env bash
# Makes the Debian package of this checkout: installs what building and packing take, builds
# the program and the package's files in build/ (not the test suites), and packs them into
# build/corvane-dnslens_<version>-<build>_<architecture>.deb. The same commit makes the same
# bytes in any folder.
# Usage: scripts/package.sh deb
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != deb ]; then
  echo "usage: $0 deb" >&2
  exit 2
fi
scripts/deps.sh package
scripts/as_invoking_user.sh scripts/build.sh --no-tests
scripts/as_invoking_user.sh cpack -G DEB --config build/CPackConfig.cmake -B build
