#!/usr/bin/env bash
# The man page of tarnel-serve (or tarnel-lsp) formats without a single groff warning, describes every
# option the program's own usage text names, and carries the program's version in its title line.
#
#   serve_man_page_test.sh MAN_PAGE PROGRAM_BINARY
set -uo pipefail
page=$1
serve=$2

source "$(dirname "$0")/man_page_lib.sh"

options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page")
usage=$("$serve" --help) || { echo "FAIL: --help ends with a failure"; exit 1; }
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$usage" | sort -u); do
    if ! grep -q "^\.B[I]* ${option//-/\\\\-}\b" <<<"$options"; then
        echo "FAIL: the OPTIONS section does not describe $option"
        failures=$((failures + 1))
    fi
done
version=$("$serve" --version | grep -o '[0-9][0-9]*\.[0-9][0-9]*\.[0-9][0-9]*' | head -1)
title=$(basename "$serve" | tr '[:lower:]' '[:upper:]')
grep -q "^\.TH ${title} 1 .* \"Tarnel ${version}\" " "$page" ||
    { echo "FAIL: the title line does not name the version ${version:-(none printed)}"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] && echo "man page: formats cleanly and describes every option"
exit $((failures > 0))
