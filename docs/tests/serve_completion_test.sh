#!/usr/bin/env bash
# The bash completion of tarnel-serve offers its options, values after --port and --bind, and project
# directories everywhere else.
#
#   serve_completion_test.sh COMPLETION_FILE
set -uo pipefail

completion_function=_tarnel_serve
source "$(dirname "$0")/completion_lib.sh"

expect "tarnel-serve " "second site|site|sketches"
expect "tarnel-serve s" "second site|site|sketches"
expect "tarnel-serve site/" "site/posts"
expect "tarnel-serve -" "--allowed-host|--bind|--check|--help|--new|--port|--version"
expect "tarnel-serve --c" "--check"
expect "tarnel-serve site -" "--allowed-host|--bind|--check|--port"
expect "tarnel-serve site --port 0 -" "--allowed-host|--bind|--check"
expect "tarnel-serve site --allowed-host box.lan -" "--allowed-host|--bind|--check|--port"
expect "tarnel-serve site --allowed-host " ""
expect "tarnel-serve --new " "second site|site|sketches"
expect "tarnel-serve --new my-site -" "--allowed-host|--bind|--port"
expect "tarnel-serve site --port " "0|4747"
expect "tarnel-serve site --bind 127" "127.0.0.1"
expect "tarnel-serve --check " "second site|site|sketches"
expect "tarnel-serve --check site -" ""
expect "tarnel-serve --help " ""
expect "tarnel-serve x" ""

registered tarnel-serve
finish
