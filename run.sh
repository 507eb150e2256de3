#!/usr/bin/env bash
# Installs what is missing to build and run the program, builds the program alone (not the
# tests) and starts it; started with sudo, builds and runs as the user who ran sudo.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
scripts/as_invoking_user.sh scripts/build.sh --program
exec scripts/as_invoking_user.sh build/corvane-dnslens
