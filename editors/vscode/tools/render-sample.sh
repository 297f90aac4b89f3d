#!/usr/bin/env bash
# Remakes the screenshot of highlighted files in the editor guide with headless Chromium.
#
#   render-sample.sh [OUTPUT.png]   (default: docs/guide/editors.png)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath -m "${1:-$here/../../../docs/guide/editors.png}")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-render.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
node "$here/render-sample.mjs" "$scratch/sample.html"
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$scratch/profile" "${sandbox[@]}" \
  --hide-scrollbars --window-size=1500,720 --screenshot="$out" "file://$scratch/sample.html"
