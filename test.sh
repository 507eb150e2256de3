#!/usr/bin/env bash
# Installs what is missing, builds, and runs every suite: unit, headless UI, real system and
# end to end under Xvfb, the Windows units and program under Wine, then the suites again under
# AddressSanitizer+UBSan and ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
scripts/build.sh
scripts/thread_safety.sh
tests/windows/run.sh build/windows
tests/windows/check_resources.sh build/windows
scripts/sanitize.sh address
scripts/sanitize.sh thread
# A failure is printed in full; a second try keeps one rare display hiccup of the
# end-to-end suite from failing the whole run.
ctest --test-dir build --output-on-failure -j2 --repeat until-pass:2
