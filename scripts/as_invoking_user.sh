#!/usr/bin/env bash
# Runs a command as the user who started the scripts with sudo, so that `sudo ./run.sh` leaves
# a build/ folder and a preference file that belong to that user, not to root; otherwise runs
# it as it is. Only the packages need root, and scripts/deps.sh asks for it itself.
# Usage: scripts/as_invoking_user.sh command [argument...]
set -euo pipefail
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ] &&
   id -u -- "$SUDO_USER" >/dev/null 2>&1; then
  # The display, so that the program run this way still opens its window.
  exec sudo -H -u "$SUDO_USER" --preserve-env=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY -- "$@"
fi
exec "$@"
