#!/usr/bin/env bash
# Tries Pelorin without touching your own browser or settings: a throw-away Chromium profile
# with Pelorin's extension, a handful of local pages with titles and favicons, and pelorin
# itself, all below one temporary folder that is removed when pelorin quits.
#   scripts/demo.sh [BUILD_FOLDER]
set -euo pipefail

build=$(realpath "${1:-build}")
chromium=$(command -v chromium || command -v chromium-browser || true)
if [[ -z $chromium ]]; then
    echo "demo: Chromium is needed (sudo apt-get install chromium)" >&2
    exit 1
fi

demo=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-demo.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$demo"
}
trap cleanup EXIT

# Everything the three programs keep goes to the demo folder: settings, the browser profile and
# the sockets between browser and pelorin.
export XDG_CONFIG_HOME=$demo/config
export XDG_RUNTIME_DIR=$demo/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# A few pages, each with its own title and a coloured favicon.
pages=$demo/pages
mkdir -p "$pages"
colours=(e8453c 4285f4 34a853 fbbc05 9c27b0 00897b)
titles=("Release notes — Pelorin" "Fuzzy matching explained" "Keyboard shortcuts cheat sheet"
        "Tab overload: a field guide" "Local weather" "Reading list")
for i in "${!titles[@]}"; do
    printf '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect width="16" height="16" rx="3" fill="#%s"/></svg>' \
        "${colours[$i]}" > "$pages/icon$i.svg"
    printf '<!doctype html><meta charset="utf-8"><title>%s</title><link rel="icon" href="icon%d.svg"><h1>%s</h1>' \
        "${titles[$i]}" "$i" "${titles[$i]}" > "$pages/page$i.html"
done
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$pages" "$port" > /dev/null 2>&1 &
pids+=($!)

profile=$XDG_CONFIG_HOME/chromium
"$build/bin/pelorin-ctl" bridge install --browser chromium --data-dir "$profile" > /dev/null
# Chromium refuses to run as root with its sandbox (containers, CI machines).
sandbox=()
if [[ $EUID -eq 0 ]]; then sandbox=(--no-sandbox); fi
urls=()
for i in "${!titles[@]}"; do urls+=("http://127.0.0.1:$port/page$i.html"); done
"$chromium" "${sandbox[@]}" --user-data-dir="$profile" --no-first-run --no-default-browser-check \
    --load-extension="$build/share/pelorin/extension" "${urls[@]}" > /dev/null 2>&1 &
pids+=($!)

echo "Pelorin demo: Chromium opened ${#titles[@]} pages; press Ctrl+Alt+Space, type, Enter."
echo "Quit Pelorin from its tray menu (or Ctrl+C here) to end the demo."
"$build/bin/pelorin" || true
