#!/usr/bin/env bash
# The bash completion offers the commands in their three forms, then project directories.
#
#   completion_test.sh COMPLETION_FILE
set -uo pipefail

source "$1" || exit 1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/site/posts" "$scratch/second site" "$scratch/sketches"
touch "$scratch/site.txt"
cd "$scratch" || exit 1

failures=0
# expect "COMMAND LINE" "EXPECTED CANDIDATES" (sorted, separated by |)
expect() {
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$1
    COMP_POINT=${#1}
    _tarnel
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [[ $got != "$2" ]]; then
        echo "FAIL: '$1' completes to '$got', expected '$2'"
        failures=$((failures + 1))
    fi
}

expect "tarnel " "build|clean|help|test|version"
expect "tarnel b" "build"
expect "tarnel --" "--build|--clean|--help|--test|--version"
expect "tarnel --v" "--version"
expect "tarnel -" "--build|--clean|--help|--test|--version|-b|-c|-h|-t|-v"
expect "tarnel x" ""
expect "tarnel build " "second site|site|sketches"
expect "tarnel -b s" "second site|site|sketches"
expect "tarnel --clean si" "site"
expect "tarnel test site/" "site/posts"
expect "tarnel version " ""
expect "tarnel help s" ""
expect "tarnel build site " ""

[[ $(complete -p tarnel) == "complete -F _tarnel tarnel" ]] || { echo "FAIL: not registered for tarnel"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] && echo "bash completion: all cases pass"
exit $((failures > 0))
