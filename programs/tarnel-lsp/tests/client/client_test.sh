#!/usr/bin/env bash
# Runs the protocol cases of client_test.mjs against tarnel-lsp. Exits 77 (skipped) when node 20 or the
# npm packages of this directory are missing, except under CI, where a missing piece is a failure.
#
#   client_test.sh TARNEL_LSP EXAMPLE_SITE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check_name="language server client check"
source "$here/../../../../tests/tools/prerequisites.sh"
require_node
[ -d "$here/node_modules/vscode-languageserver-protocol" ] || missing "vscode-languageserver-protocol is not installed (run npm ci in $here)"
exec node "$here/client_test.mjs" "$@"
