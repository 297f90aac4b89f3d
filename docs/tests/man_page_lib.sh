# Sourced by the man page checks with the page in $page: skips the check without groff, fails it on any
# warning groff gives while formatting the page, and starts the count of $failures.

command -v groff >/dev/null || { echo "man page check skipped: groff is not installed"; exit 77; }

warnings=$(groff -man -ww -z "$page" 2>&1)
if [[ -n $warnings ]]; then
    echo "FAIL: groff reports:"
    echo "$warnings"
    exit 1
fi
failures=0
