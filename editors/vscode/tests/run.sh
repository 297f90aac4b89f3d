#!/usr/bin/env bash
# Runs one of the editor checks with node. Exits 77 (skipped) when node 20 or the npm packages of
# editors/vscode are missing, except under CI, where a missing piece is a failure.
#
#   run.sh grammars | matchers | snippets TARNEL_BINARY SCRATCH_DIR | vsix OUTPUT_FILE VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
extension=$(dirname "$here")

check_name="editor check"
source "$extension/../../tests/tools/prerequisites.sh"
require_node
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
    exec node "$here/vsix_test.mjs" "$1" "$2" ;;
  *) echo "unknown check: $check" >&2; exit 2 ;;
esac
