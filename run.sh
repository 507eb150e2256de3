#!/usr/bin/env bash
# Installs what is missing, builds, and starts corvane-dnslens.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
scripts/build.sh
exec build/corvane-dnslens
