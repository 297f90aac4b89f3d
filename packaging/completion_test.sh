#!/usr/bin/env bash
# Installs the build tree into a temporary ~/.local and has bash-completion's own loader look for the
# completions of `tarnel` and `tarnel-serve` the way it does when a command is first completed: it must
# find each file both in the user's directory and through XDG_DATA_DIRS, as for /usr/local or /usr, and
# the file must register the completion function.
#
#   completion_test.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/test_lib.sh"

loader=/usr/share/bash-completion/bash_completion
[[ -f $loader ]] || { echo "skipped: bash-completion is not installed"; exit 77; }
make_scratch
home=$scratch/home
install_tree "$build" "$home/.local"

# loads NAME ENVIRONMENT...: what bash-completion registers for each program in a clean shell.
loads() {
    local name=$1 got program; shift
    for program in tarnel tarnel-serve; do
        got=$(env -i PATH=/usr/bin:/bin "$@" bash --norc --noprofile -c \
              "source $loader; __load_completion $program && complete -p $program" 2>&1) || true
        [[ $got == "complete -F _${program//-/_} $program" ]] ||
            fail "$name: bash-completion registers '$got' for $program"
    done
}
loads "installed into ~/.local" HOME="$home"
loads "installed into a prefix of XDG_DATA_DIRS" HOME="$scratch/elsewhere" XDG_DATA_DIRS="$home/.local/share"

[[ $failures -eq 0 ]] && echo "bash-completion finds the installed completions of tarnel and tarnel-serve"
exit $((failures > 0))
