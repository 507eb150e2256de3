#!/usr/bin/env bash
# Installs what is missing, builds the program alone (not the tests) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
scripts/build.sh corvane-dnslens
exec build/corvane-dnslens
