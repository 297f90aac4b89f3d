# Sourced by the completion checks with the completion file as $1 and the function it registers in
# $completion_function: loads the file, moves into a scratch directory holding a few project folders and
# a file, and gives `expect`, `registered` and `finish`.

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
    "$completion_function"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [[ $got != "$2" ]]; then
        echo "FAIL: '$1' completes to '$got', expected '$2'"
        failures=$((failures + 1))
    fi
}

# registered COMMAND: the completion function is the one bash calls for COMMAND.
registered() {
    [[ $(complete -p "$1") == "complete -F $completion_function $1" ]] ||
        { echo "FAIL: not registered for $1"; failures=$((failures + 1)); }
}

finish() {
    [[ $failures -eq 0 ]] && echo "bash completion: all cases pass"
    exit $((failures > 0))
}
