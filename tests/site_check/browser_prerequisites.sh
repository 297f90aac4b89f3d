# Sourced by the browser checks, with $check naming the check: sets $chromium, or ends the check with 77
# (skipped) when node, Chromium or the npm package of this directory is missing, except under CI, where a
# missing piece is a failure.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

missing() {
  if [ "${CI:-}" = true ]; then
    echo "$check cannot run: $1" >&2
    exit 1
  fi
  echo "$check skipped: $1"
  exit 77
}

command -v node >/dev/null || missing "node is not installed"
node_major=$(node -p 'process.versions.node.split(".")[0]')
[ "$node_major" -ge 20 ] || missing "node $node_major is older than 20"
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
[ -n "$chromium" ] || missing "chromium is not installed (apt-get install chromium)"
[ -d "$here/node_modules/playwright-core" ] || missing "playwright-core is not installed (run npm ci in $here)"
