#!/usr/bin/env bash
# The application starts on a desktop, stays up, logs on its app channel when asked to, and quits
# on SIGTERM.
set -euo pipefail
pelorin=$1

"$pelorin" --verbose >"$ARTIFACTS/pelorin.log" 2>&1 &
pid=$!
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  echo "pelorin exited early:" >&2; cat "$ARTIFACTS/pelorin.log" >&2; exit 1
fi
import -window root "$ARTIFACTS/desktop.png" 2>/dev/null || true
kill -TERM "$pid"
wait "$pid" || true
grep -q "launch bundleID=" "$ARTIFACTS/pelorin.log" || {
  echo "missing start-up log line:" >&2; cat "$ARTIFACTS/pelorin.log" >&2; exit 1
}
