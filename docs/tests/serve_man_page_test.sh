#!/usr/bin/env bash
# tarnel-serve's man page formats without a single groff warning, describes every option the program's
# own usage text names, and carries the program's version in its title line.
#
#   serve_man_page_test.sh MAN_PAGE TARNEL_SERVE_BINARY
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
grep -q "^\.TH TARNEL-SERVE 1 .* \"Tarnel ${version}\" " "$page" ||
    { echo "FAIL: the title line does not name the version ${version:-(none printed)}"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] && echo "man page: formats cleanly and describes every option"
exit $((failures > 0))
