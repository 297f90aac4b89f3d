#!/usr/bin/env bash
# Builds the example site with the given tarnel binary into a scratch directory and loads every page in
# headless Chromium (browser_check.mjs). Exits 77 (skipped) when node, Chromium or the npm package is
# missing, except under CI, where a missing piece is a failure.
#
#   browser_check.sh TARNEL_BINARY EXAMPLE_SITE_DIR SCREENSHOT_FILE
set -euo pipefail

tarnel=$1
example=$2
screenshot=$3
check_name="browser check"
source "$(dirname "$0")/browser_prerequisites.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-browser-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# A copy without the output of an earlier build, which would make copying static/ fail.
cp -R "$example" "$scratch/site"
rm -rf "$scratch/site/public"
"$tarnel" build "$scratch/site"
node "$here/browser_check.mjs" --site "$scratch/site/public" --screenshot "$screenshot" --chromium "$chromium"
