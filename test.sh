#!/usr/bin/env bash
# Installs what is missing, builds, and runs every suite: unit, headless UI, real system and
# end to end under Xvfb, the .deb with lintian, the Windows units under Wine and the Windows
# installer and installed program there, then the suites again under AddressSanitizer+UBSan and
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
# Started with sudo, everything else runs as the user who ran it: deps.sh then finds nothing
# missing.
[ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ] &&
  exec scripts/as_invoking_user.sh "$0" "$@"
scripts/build.sh
scripts/thread_safety.sh
tests/windows/run.sh build/windows
tests/windows/check_resources.sh build/windows
scripts/sanitize.sh address
scripts/sanitize.sh thread
# A failure is printed in full. Only the real program under Xvfb, on a machine that other
# work may load, gets a second try; every other suite must pass the first time.
ctest --test-dir build --output-on-failure -j2 -LE e2e
ctest --test-dir build --output-on-failure -L e2e --repeat until-pass:2
