#!/usr/bin/env bash
# Interleaved comparison of `tarnel build` binaries with the I/O floor on one project: each round runs every
# binary's build and then the floor, each after removing the project's output and syncing, so all of them
# meet the file system in the same state and the same minutes. Prints every time, the medians, and for each
# binary after the first the median of its per-round ratio to the first. Beside each wall time it gives the
# medians of user and system time (the floor's of its timed part), which tell the program's own work from
# the file system's (the time wrapper adds about a millisecond to each build's wall time).
#
#   bench/compare.sh PROJECT REFERENCE_TREE ROUNDS BINARY...
#   PIN=7 bench/compare.sh /tmp/site-10000 /tmp/reference-10000 25 main/tarnel build-bench/tarnel
#
# REFERENCE_TREE is an output of the project that the floor writes (build once and move it aside); the
# floor is build-bench/bench/io_floor unless FLOOR names another.
set -euo pipefail
[ $# -ge 4 ] || { sed -n '2,10p' "$0"; exit 2; }
site=$1 reference=$2 rounds=$3
shift 3
binaries=("$@")
floor=${FLOOR:-$(dirname "$0")/../build-bench/bench/io_floor}
pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi

now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fresh() { rm -rf "$site/public"; sync; }

cpu=$(mktemp)
trap 'rm -f "$cpu"' EXIT
declare -a times users systems floors floor_users floor_systems
for ((r = 0; r < rounds; r++)); do
  for i in "${!binaries[@]}"; do
    fresh
    t0=$(now)
    /usr/bin/time -f '%U %S' -o "$cpu" "${pin[@]}" "${binaries[$i]}" build "$site" >/dev/null
    t1=$(now)
    times[$i]="${times[$i]:-} $(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
    read -r u s <"$cpu"
    users[$i]="${users[$i]:-} $u"
    systems[$i]="${systems[$i]:-} $s"
  done
  fresh
  read -r wall u s < <("${pin[@]}" "$floor" "$site" "$reference" "$site/public")
  floors+=("$wall"); floor_users+=("$u"); floor_systems+=("$s")
done
fresh

f=$(median "${floors[@]}")
printf 'floor      median %.3f s (user %.3f, sys %.3f):%s\n' "$f" "$(median "${floor_users[@]}")" \
  "$(median "${floor_systems[@]}")" "$(printf ' %.3f' "${floors[@]}")"
read -ra first <<<"${times[0]}"
for i in "${!binaries[@]}"; do
  read -ra mine <<<"${times[$i]}"
  m=$(median "${mine[@]}")
  read -ra u <<<"${users[$i]}"
  read -ra s <<<"${systems[$i]}"
  line=$(printf 'binary %d   median %.3f s (÷ floor %.2f; user %.2f, sys %.2f):' "$i" "$m" \
    "$(awk -v a="$m" -v b="$f" 'BEGIN { print a / b }')" "$(median "${u[@]}")" "$(median "${s[@]}")")
  printf '%s%s\n' "$line" "$(printf ' %.3f' "${mine[@]}")"
  if [ "$i" -gt 0 ]; then
    ratios=()
    for ((r = 0; r < rounds; r++)); do ratios+=("$(awk -v a="${mine[$r]}" -v b="${first[$r]}" 'BEGIN { print a / b }')"); done
    printf '           ÷ binary 0 per round: median %.3f\n' "$(median "${ratios[@]}")"
  fi
done
