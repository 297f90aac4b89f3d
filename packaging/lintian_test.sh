#!/usr/bin/env bash
# Builds the Debian package and has Debian's own checker look at it: not one error or warning.
# Informational tags are shown but do not fail the check.
#
#   lintian_test.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/test_lib.sh"

require lintian cpack dpkg-deb
make_scratch
build_deb "$build"

status=0
report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || status=$?
# Said on standard error whenever lintian runs as root, which is how CI runs it.
report=$(grep -vx 'running with root privileges is not recommended!' <<<"$report" || true)
[[ -n $report ]] && echo "$report"
if [[ $status -ne 0 ]]; then
    echo "FAIL: lintian finds errors or warnings in $(basename "$deb") (exit status $status)"
    exit 1
fi
echo "lintian: $(basename "$deb") has no errors and no warnings"
