# Sourced by the browser checks, with $check_name naming the check: sets $here (this directory) and
# $chromium, or ends the check through tests/tools/prerequisites.sh (skipped, or a failure under CI) when
# node, Chromium or the npm package of this directory is missing.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../tools/prerequisites.sh"

require_node
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
[ -n "$chromium" ] || missing "chromium is not installed (apt-get install chromium)"
[ -d "$here/node_modules/playwright-core" ] || missing "playwright-core is not installed (run npm ci in $here)"
