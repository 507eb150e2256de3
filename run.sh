#!/usr/bin/env bash
# Installs what is missing to build and run the program, builds the program alone (not the
# tests) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
scripts/build.sh --program
exec build/corvane-dnslens
