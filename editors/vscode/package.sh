#!/usr/bin/env bash
# Packs the extension into a .vsix with the pinned @vscode/vsce, installing the pinned npm packages
# first if they are missing.
#
#   package.sh OUTPUT_FILE
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
[ -x node_modules/.bin/vsce ] || npm ci --no-audit --no-fund
mkdir -p "$(dirname "$out")"
# No prompt may wait for an answer: there is no terminal in a build.
node_modules/.bin/vsce package --skip-license --allow-missing-repository --out "$out" </dev/null
