#!/usr/bin/env bash
# Installs what is missing, builds, and runs every suite: unit, headless UI, real system,
# end to end under Xvfb, and the Windows units under Wine.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
scripts/build.sh
tests/windows/run.sh build/windows
ctest --test-dir build --output-on-failure -j2
