#!/usr/bin/env bash
# Starts tarnel-serve on a scratch copy of the example site and runs the live reload check of
# serve_check.mjs in headless Chromium against it. Exits 77 (skipped) when node, Chromium or the npm
# package is missing, except under CI, where a missing piece is a failure.
#
#   serve_check.sh TARNEL_SERVE_BINARY EXAMPLE_SITE_DIR
set -euo pipefail

serve=$1
example=$2
check_name="live reload check"
source "$(dirname "$0")/browser_prerequisites.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-serve-check.XXXXXX")
server=""
finish() {
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then kill -KILL "$server"; fi
  rm -rf "$scratch"
}
trap finish EXIT
cp -R "$example" "$scratch/site"
rm -rf "$scratch/site/public"

"$serve" "$scratch/site" --port 0 >"$scratch/out" 2>"$scratch/err" &
server=$!
for _ in $(seq 1 600); do
  if grep -q '^Serving ' "$scratch/out"; then break; fi
  kill -0 "$server" 2>/dev/null || { echo "tarnel-serve ended before listening:"; cat "$scratch/err"; exit 1; }
  sleep 0.1
done
origin=$(sed -n '1s|^Serving ".*" at \(http://[^/]*\)/$|\1|p' "$scratch/out")
[ -n "$origin" ] || { echo "no address in the first line of tarnel-serve:"; cat "$scratch/out"; exit 1; }

status=0
node "$here/serve_check.mjs" --origin "$origin" --project "$scratch/site" --chromium "$chromium" || status=1
kill -TERM "$server"
wait "$server" || { echo "tarnel-serve did not end with status 0 on SIGTERM"; status=1; }
server=""
exit $status
