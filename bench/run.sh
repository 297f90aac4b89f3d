#!/usr/bin/env bash
# Whole-site benchmark: for each size N, generates a synthetic project, then alternates `tarnel build` and the
# I/O floor ROUNDS times, both writing the project's output directory after removing it and syncing, and
# prints medians: the tarnel/floor ratio, a rebuild over the output the build left (its copied folder
# removed, as the copy refuses to overwrite), `tarnel test` without and with an output present, peak RSS,
# output bytes and how time scales between sizes. With HUGO=1 it also times Debian's hugo on an equivalent
# site.
#
#   bench/run.sh [N ...]          (default: 1000 10000 100000; ROUNDS=5; WORK=/tmp/tarnel-bench)
#   PIN=6 bench/run.sh 10000      (runs every timed program on CPU 6)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
rounds=${ROUNDS:-5}
work=${WORK:-/tmp/tarnel-bench}
build=${BUILD:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_BENCH=ON -DTARNEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
tarnel=$PWD/$build/tarnel
floor=$PWD/$build/bench/io_floor
generator=$PWD/$build/bench/site_generator

pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
calc() { awk "BEGIN { print $1 }"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak_rss_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'; }

printf '%-8s %10s %10s %8s %10s %8s %10s %10s %8s %12s %12s %8s %8s\n' N build_s floor_s ratio rebuild_s rb/build \
  test_s test_out_s test/fl peak_rss_MiB output_MiB rss_cap scale
previous_build=""
for n in "${sizes[@]}"; do
  site=$work/site-$n
  reference=$work/reference-$n
  rm -rf "$site" "$reference"
  mkdir -p "$work"
  "$generator" "$site" "$n"
  # `test` checks the project as written, before any build has put an output tree into it.
  tests=()
  for ((r = 0; r < rounds; r++)); do
    t0=$(now); "${pin[@]}" "$tarnel" test "$site" >/dev/null; t1=$(now)
    tests+=("$(elapsed "$t0" "$t1")")
  done
  # The floor writes what tarnel writes: a tree built once and held by the floor in memory.
  "$tarnel" build "$site" >/dev/null
  mv "$site/public" "$reference"
  builds=(); floors=(); rebuilds=(); tests_out=()
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$site/public"
    sync
    t0=$(now); "${pin[@]}" "$tarnel" build "$site" >/dev/null; t1=$(now)
    builds+=("$(elapsed "$t0" "$t1")")
    rm -rf "$site/public/static"
    sync
    t0=$(now); "${pin[@]}" "$tarnel" build "$site" >/dev/null; t1=$(now)
    rebuilds+=("$(elapsed "$t0" "$t1")")
    t0=$(now); "${pin[@]}" "$tarnel" test "$site" >/dev/null; t1=$(now)
    tests_out+=("$(elapsed "$t0" "$t1")")
    rm -rf "$site/public"
    sync
    read -r wall _ < <("${pin[@]}" "$floor" "$site" "$reference" "$site/public")
    floors+=("$wall")
  done
  rm -rf "$site/public"
  rss=$(peak_rss_kib "$tarnel" build "$site")
  bytes=$(find "$site/public" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  rm -rf "$reference"
  b=$(median "${builds[@]}"); f=$(median "${floors[@]}"); t=$(median "${tests[@]}")
  rb=$(median "${rebuilds[@]}"); to=$(median "${tests_out[@]}")
  scale="-"
  if [ -n "$previous_build" ]; then scale=$(printf '%.2f' "$(calc "$b / $previous_build")"); fi
  # rss_cap: peak RSS against 1.5 x the output's bytes + 64 MiB.
  printf '%-8s %10.3f %10.3f %8.2f %10.3f %8.2f %10.3f %10.3f %8.2f %12.1f %12.1f %8.2f %8s\n' "$n" "$b" "$f" \
    "$(calc "$b / $f")" "$rb" "$(calc "$rb / $b")" "$t" "$to" "$(calc "$t / $f")" "$(calc "$rss / 1024")" "$(calc "$bytes / 1048576")" \
    "$(calc "($rss * 1024) / (1.5 * $bytes + 67108864)")" "$scale"
  previous_build=$b
  if [ "${HUGO:-0}" = 1 ] && command -v hugo >/dev/null; then
    bench/hugo_site.sh "$work/hugo-$n" "$n" >/dev/null
    hugos=()
    for ((r = 0; r < rounds; r++)); do
      rm -rf "$work/hugo-$n/public"
      t0=$(now); hugo --quiet -s "$work/hugo-$n" >/dev/null 2>&1; t1=$(now)
      hugos+=("$(elapsed "$t0" "$t1")")
    done
    printf '         hugo: %.3f s (median of %d)\n' "$(median "${hugos[@]}")" "$rounds"
  fi
done
