#!/usr/bin/env bash
# Runs a test program as the user of a desktop session: as itself, or, when started as root, as
# nobody with a home of its own. Wayland compositors refuse to run as root, and a session's
# programs all run as one user.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
chown 65534:65534 "$home"
chmod 700 "$home"
artifacts="${PELORIN_TEST_ARTIFACTS:-}"
if [ -n "$artifacts" ]; then
  mkdir -p "$artifacts" && chmod 1777 "$artifacts"
fi
setpriv --reuid=65534 --regid=65534 --clear-groups \
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" TMPDIR="$home" "$@"
