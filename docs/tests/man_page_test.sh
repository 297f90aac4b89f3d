#!/usr/bin/env bash
# The man page formats without a single groff warning, and its synopsis names every command that the
# program's own usage text lists.
#
#   man_page_test.sh MAN_PAGE TARNEL_BINARY
set -uo pipefail
page=$1
tarnel=$2

source "$(dirname "$0")/man_page_lib.sh"

synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$page")
# Every usage line looks like "-b --build build DATA  builds a Tarnel project".
while read -r _ _ command _; do
    if ! grep -qx "\.B tarnel $command\|\.B $command" <<<"$synopsis"; then
        echo "FAIL: the synopsis does not show the command '$command'"
        failures=$((failures + 1))
    fi
done < <("$tarnel" help)
version=$("$tarnel" version)
grep -q "^\.TH TARNEL 1 .* \"Tarnel ${version#Tarnel v.}\" " "$page" ||
    { echo "FAIL: the title line does not name the version of '$version'"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] && echo "man page: formats cleanly and shows every command"
exit $((failures > 0))
