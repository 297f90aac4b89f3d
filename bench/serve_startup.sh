#!/usr/bin/env bash
# Start-up of tarnel-serve measured interleaved, since a single start swings with the machine's load: in
# turn, one start of each given tarnel-serve until its first /__tarnel/sync answers, and one `tarnel test`,
# RUNS times on one core; prints the median of each.
#
#   bench/serve_startup.sh PROJECT RUNS TARNEL TARNEL_SERVE [TARNEL_SERVE ...]   (CORE=12 by default)
set -euo pipefail
project=$1 runs=$2 tarnel=$3
shift 3
core=${CORE:-12}
now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT

start_once() {
  : >"$out"
  local t0 t1 pid line port
  t0=$(now)
  taskset -c "$core" "$1" "$project" --port 0 >"$out" 2>/dev/null &
  pid=$!
  until [ -s "$out" ]; do sleep 0.002; done
  line=$(head -1 "$out")
  port=${line##*:}
  port=${port%/}
  curl -s -o /dev/null "http://127.0.0.1:$port/__tarnel/sync"
  t1=$(now)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

declare -A times
tests=()
for _ in $(seq "$runs"); do
  for serve in "$@"; do times[$serve]+="$(start_once "$serve") "; done
  t0=$(now)
  taskset -c "$core" "$tarnel" test "$project" >/dev/null
  t1=$(now)
  tests+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')")
done
test_s=$(median "${tests[@]}")
echo "tarnel test: $test_s s"
for serve in "$@"; do
  # shellcheck disable=SC2086
  s=$(median ${times[$serve]})
  echo "$serve: $s s, $(awk -v a="$s" -v b="$test_s" 'BEGIN { printf "%.2f", a / b }') x tarnel test"
done
