# Sourced by the checks that need programs beyond the C++ toolchain (node, Chromium, vim). Set
# `check_name` first. A missing program skips the check (exit 77, which CTest counts as skipped), except
# under CI, where every program must be there and a missing one is a failure.

missing() {
  if [ "${CI:-}" = true ]; then
    echo "$check_name cannot run: $1" >&2
    exit 1
  fi
  echo "$check_name skipped: $1"
  exit 77
}

require_node() {
  command -v node >/dev/null || missing "node is not installed"
  local major
  major=$(node -p 'process.versions.node.split(".")[0]')
  [ "$major" -ge 20 ] || missing "node $major is older than 20"
}
