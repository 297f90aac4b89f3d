#!/usr/bin/env bash
# The bash completion offers the commands in their three forms, then project directories.
#
#   completion_test.sh COMPLETION_FILE
set -uo pipefail

completion_function=_tarnel
source "$(dirname "$0")/completion_lib.sh"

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

registered tarnel
finish
