#!/usr/bin/env bash
# Times the program on every hostile project of tests/hostile at full size and at a quarter and a half of
# it, so that the growth can be read off: "x2" near 2.0 from one size to the next twice as large means
# linear time. Prints each run's outcome (exit status and the start of its one text), the median wall
# time of ROUNDS runs and the peak memory.
#
#   bench/hostile.sh [CASE ...]        (default: every case; ROUNDS=3; WORK=/tmp/tarnel-hostile)
#   bench/hostile.sh vkd_deep_sections many_pages
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-3}
work=${WORK:-/tmp/tarnel-hostile}
build=${BUILD:-build-hostile}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarnel hostile_project >/dev/null
tarnel=$PWD/$build/tarnel
writer=$PWD/$build/tests/hostile/hostile_project

now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

wanted=("$@")
printf '%-28s %11s %9s %6s %9s  %s\n' case size seconds x2 peak_MiB outcome
while IFS=$'\t' read -r name command full what; do
  if [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qx "$name"; then continue; fi
  sizes=("$full")
  [ "$full" -ge 4 ] && sizes=($((full / 4)) $((full / 2)) "$full")
  previous=""
  for size in "${sizes[@]}"; do
    site=$work/site
    rm -rf "$work"; mkdir -p "$work"
    "$writer" write "$name" "$size" "$site"
    times=()
    for ((r = 0; r < rounds; r++)); do
      rm -rf "$site/dist"
      t0=$(now)
      status=0
      (cd "$work" && /usr/bin/time -f %M -o "$work/rss" "$tarnel" "$command" site >"$work/out" 2>&1) || status=$?
      t1=$(now)
      times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
    done
    seconds=$(median "${times[@]}")
    scale="-"
    [ -n "$previous" ] && scale=$(awk -v a="$previous" -v b="$seconds" 'BEGIN { printf "%.2f", (a > 0) ? b / a : 0 }')
    # GNU time writes a note before the figure when the command fails; the figure is the last line.
    rss=$(tail -n 1 "$work/rss")
    outcome="exit $status: $(head -c 150 "$work/out" | tr '\n' ' ' | LC_ALL=C sed 's/[^[:print:]]/?/g' | cut -c1-70)"
    printf '%-28s %11s %9.3f %6s %9.1f  %s\n' "$name" "$size" "$seconds" "$scale" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" \
      "$outcome"
    previous=$seconds
  done
  printf '%-28s %s\n' "" "($what; tarnel $command)"
done < <("$writer" list)
rm -rf "$work"
