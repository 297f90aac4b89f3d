#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and runs every command of the man page's EXAMPLES
# there, as written, in a fresh directory: each must succeed without a word on standard error. Two
# things differ from a package install: paths below /usr/ point into the prefix, and the servers listen
# on a free port. The pages of the web server (python3 -m http.server, port 8000 in the page) are fetched
# and compared with the built files; those of the preview (tarnel-serve PROJECT) are fetched once its
# first build is done.
#
#   man_examples_test.sh BUILD_DIR MAN_PAGE
set -euo pipefail
build=$1
page=$2
source "$(dirname "$0")/test_lib.sh"

require python3 curl
make_scratch
prefix=$scratch/prefix
install_tree "$build" "$prefix"
mkdir "$scratch/work"
export PATH=$prefix/bin:$PATH

# The lines between .nf and .fi in EXAMPLES, with the man page's escapes undone.
examples=$(sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$page" | sed -n '/^\.nf/,/^\.fi/{/^\.[nf][fi]$/d;p}' |
           sed -e 's/\\-/-/g' -e 's/\\&//g')
[[ -n $examples ]] || { echo "FAIL: the man page has no examples"; exit 1; }

# serve COMMAND: starts the server in the background, fetches the front page, a post and the style
# sheet, and stops it.
serve() {
    local port directory pid
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    directory=$(sed -n 's/.*--directory \([^ ]*\).*/\1/p' <<<"$1")
    # The last word of the command is the port.
    (cd "$scratch/work" && exec bash -c "exec ${1% *} $port" >"$scratch/server.log" 2>&1) &
    pid=$!
    for _ in $(seq 100); do
        curl -s -o /dev/null "http://127.0.0.1:$port/" && break
        sleep 0.1
    done
    for path in index.html posts/hello-world/index.html static/css/site.css; do
        curl -sf "http://127.0.0.1:$port/$path" -o "$scratch/fetched" ||
            { fail "'$1' does not serve /$path"; continue; }
        cmp -s "$scratch/fetched" "$scratch/work/$directory/$path" || fail "'$1' serves another /$path"
    done
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

# preview COMMAND: starts tarnel-serve on a free port, waits for its first build, fetches the front page,
# a post and the style sheet, and stops it.
preview() {
    local port pid sync="" path
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    (cd "$scratch/work" && exec bash -c "exec $1 --port $port" >"$scratch/server.log" 2>&1) &
    pid=$!
    for _ in $(seq 100); do
        sync=$(curl -sf "http://127.0.0.1:$port/__tarnel/sync") && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ $sync != *'"error":null'* ]]; then
        fail "'$1' does not serve the project: ${sync:-no answer}; it printed: $(cat "$scratch/server.log")"
    else
        for path in / /posts/hello-world /static/css/site.css; do
            curl -sf "http://127.0.0.1:$port$path" -o /dev/null || fail "'$1' does not serve $path"
        done
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

[[ $(command -v tarnel) == "$prefix/bin/tarnel" ]] || fail "the installed tarnel is not the one on PATH"
while IFS= read -r command; do
    command=${command//\/usr\//$prefix/}
    echo "\$ $command"
    if [[ $command == *http.server* ]]; then
        serve "$command"
        continue
    fi
    if [[ $command == tarnel-serve\ * && $command != *--check* ]]; then
        preview "$command"
        continue
    fi
    status=0
    (cd "$scratch/work" && bash -c "$command") >"$scratch/out" 2>"$scratch/err" || status=$?
    cat "$scratch/out"
    [[ $status -eq 0 && ! -s $scratch/err ]] || fail "'$command' exits with $status: $(cat "$scratch/err")"
done <<<"$examples"

[[ $failures -eq 0 ]] && echo "every example of the man page works with the installed package"
exit $((failures > 0))
