#!/usr/bin/env bash
# Runs a test program as the user of a desktop session: as itself, or, when started as root, as
# nobody with a home of its own. Wayland compositors refuse to run as root, and a session's
# programs all run as one user.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
# A checkout in a folder only root may enter (/root) is out of nobody's reach: skipped (77).
if ! "${as_nobody[@]}" test -x "$1"; then
  echo "run-as-session-user: nobody cannot reach $1; skipped" >&2
  exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
chown 65534:65534 "$home"
chmod 700 "$home"
"${as_nobody[@]}" env HOME="$home" XDG_CONFIG_HOME="$home/.config" TMPDIR="$home" "$@"
