#!/usr/bin/env bash
# Runs one of the editor checks with node. Exits 77 (skipped) when node 20 or the npm packages of
# editors/vscode are missing, except under CI, where a missing piece is a failure.
#
#   run.sh grammars | matchers | snippets TARNEL_BINARY SCRATCH_DIR | vsix OUTPUT_FILE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
extension=$(dirname "$here")

missing() {
  if [ "${CI:-}" = true ]; then
    echo "editor check cannot run: $1" >&2
    exit 1
  fi
  echo "editor check skipped: $1"
  exit 77
}

command -v node >/dev/null || missing "node is not installed"
node_major=$(node -p 'process.versions.node.split(".")[0]')
[ "$node_major" -ge 20 ] || missing "node $node_major is older than 20"
for package in vscode-textmate vscode-oniguruma @vscode/vsce; do
  [ -d "$extension/node_modules/$package" ] || missing "$package is not installed (run npm ci in $extension)"
done

check=$1
shift
case "$check" in
  grammars) exec node "$here/grammar_test.mjs" ;;
  matchers) exec node "$here/matcher_test.mjs" ;;
  snippets) exec node "$here/snippet_test.mjs" "$@" ;;
  vsix)
    "$extension/package.sh" "$1"
    exec node "$here/vsix_test.mjs" "$1" ;;
  *) echo "unknown check: $check" >&2; exit 2 ;;
esac
