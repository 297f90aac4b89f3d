#!/usr/bin/env bash
# The bash completion of tarnel-serve offers its options, values after --port and --bind, and project
# directories everywhere else.
#
#   serve_completion_test.sh COMPLETION_FILE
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
    _tarnel_serve
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [[ $got != "$2" ]]; then
        echo "FAIL: '$1' completes to '$got', expected '$2'"
        failures=$((failures + 1))
    fi
}

expect "tarnel-serve " "second site|site|sketches"
expect "tarnel-serve s" "second site|site|sketches"
expect "tarnel-serve site/" "site/posts"
expect "tarnel-serve -" "--bind|--check|--help|--port|--version"
expect "tarnel-serve --c" "--check"
expect "tarnel-serve site -" "--bind|--check|--port"
expect "tarnel-serve site --port 0 -" "--bind|--check"
expect "tarnel-serve site --port " "0|4747"
expect "tarnel-serve site --bind 127" "127.0.0.1"
expect "tarnel-serve --check " "second site|site|sketches"
expect "tarnel-serve --check site -" ""
expect "tarnel-serve --help " ""
expect "tarnel-serve x" ""

[[ $(complete -p tarnel-serve) == "complete -F _tarnel_serve tarnel-serve" ]] ||
    { echo "FAIL: not registered for tarnel-serve"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] && echo "bash completion: all cases pass"
exit $((failures > 0))
