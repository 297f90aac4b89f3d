#!/usr/bin/env bash
# The preview server's benchmark: for each size N, generates the synthetic project of run.sh and measures
# tarnel-serve from the moment an edited file is closed until the page in view serves the new bytes
# (medians over many edits) for a post's body (written in place, and saved through a temporary file
# renamed over it), a post's front matter and the layout every post uses
# (there also the whole-site verdict through /__tarnel/sync); its start-up (until the first sync answers)
# against `tarnel test`, and its peak memory against the peak of `tarnel test`. Where Debian's hugo is
# installed, also `hugo server` on the equivalent site: the same body edit, polled the same way, and the
# rebuild time hugo prints itself.
#
#   bench/serve.sh [N ...]          (default: 10000 100000; EDITS=30; WORK=/tmp/tarnel-serve-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
edits=${EDITS:-30}
work=${WORK:-/tmp/tarnel-serve-bench}
build=${BUILD:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_BENCH=ON -DTARNEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" >/dev/null
tarnel=$PWD/$build/tarnel
serve=$(find "$PWD/$build" -name tarnel-serve -type f -perm -u+x | head -1)
[ -n "$serve" ] || { echo "no tarnel-serve in $build" >&2; exit 1; }
generator=$PWD/$build/bench/site_generator
bench=$PWD/$build/bench/serve_bench

now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak_rss_mib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }'; }
figure() { awk -v name="$1" '$1 == name { print $2 }' "$2"; }

mkdir -p "$work"
for n in "${sizes[@]}"; do
  site=$work/site-$n
  rm -rf "$site"
  "$generator" "$site" "$n"
  post=$((n / 2))
  tests=()
  for _ in 1 2 3; do
    t0=$(now); "$tarnel" test "$site" >/dev/null; t1=$(now)
    tests+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  done
  test_s=$(median "${tests[@]}")
  test_rss=$(peak_rss_mib "$tarnel" test "$site")
  figures=$work/serve-$n.txt
  "$bench" serve "$serve" "$site" "$site/posts/post-$post.epellum" "/posts/post-$post" "$site/layouts/post.layout" \
    "$edits" >"$figures"
  echo "== N = $n (post $post in view, $edits edits per kind; layout edits: $(( edits / 3 > 3 ? edits / 3 : 3 )))"
  printf '%-34s %10s %10s\n' figure median p90
  for kind in body save front layout; do
    printf '%-34s %10s %10s\n' "$kind edit, page in view (ms)" "$(figure "${kind}_view_median_ms" "$figures")" \
      "$(figure "${kind}_view_p90_ms" "$figures")"
  done
  printf '%-34s %10s %10s\n' "layout edit, whole site (ms)" "$(figure layout_verdict_median_ms "$figures")" \
    "$(figure layout_verdict_p90_ms "$figures")"
  startup=$(figure startup_s "$figures")
  printf '%-34s %10s   tarnel test %s s, ratio %s\n' "start-up (s)" "$startup" "$test_s" \
    "$(awk -v a="$startup" -v b="$test_s" 'BEGIN { printf "%.2f", a / b }')"
  rss=$(figure peak_rss_mib "$figures")
  printf '%-34s %10s   tarnel test %s MiB, ratio %s\n' "peak RSS (MiB)" "$rss" "$test_rss" \
    "$(awk -v a="$rss" -v b="$test_rss" 'BEGIN { printf "%.2f", a / b }')"

  if command -v hugo >/dev/null; then
    hugo_dir=$work/hugo-$n
    bench/hugo_site.sh "$hugo_dir" "$n" >/dev/null
    port=$((20000 + RANDOM % 10000))
    t0=$(now)
    hugo server -s "$hugo_dir" --bind 127.0.0.1 --port "$port" --disableLiveReload \
      >"$work/hugo-$n.log" 2>&1 &
    hugo_pid=$!
    until curl -sf -o /dev/null "http://127.0.0.1:$port/posts/post-$post/"; do
      kill -0 "$hugo_pid" 2>/dev/null || { echo "hugo server ended:"; cat "$work/hugo-$n.log"; break; }
      sleep 0.05
    done
    t1=$(now)
    if kill -0 "$hugo_pid" 2>/dev/null; then
      lines_before=$(wc -l <"$work/hugo-$n.log")
      "$bench" poll "$port" "$hugo_dir/content/posts/post-$post.md" "/posts/post-$post/" "$edits" >"$work/hugo-$n.txt"
      kill "$hugo_pid"; wait "$hugo_pid" 2>/dev/null || true
      rebuilds=($(tail -n +"$((lines_before + 1))" "$work/hugo-$n.log" | sed -n 's/.*Total in \([0-9.]*\) ms.*/\1/p'))
      printf '%-34s %10s %10s\n' "hugo server: body edit polled (ms)" "$(figure body_view_median_ms "$work/hugo-$n.txt")" \
        "$(figure body_view_p90_ms "$work/hugo-$n.txt")"
      [ ${#rebuilds[@]} -gt 0 ] && printf '%-34s %10s   (%d rebuild lines)\n' "hugo server: its rebuild line (ms)" \
        "$(median "${rebuilds[@]}")" "${#rebuilds[@]}"
      printf '%-34s %10s\n' "hugo server: start-up (s)" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')"
    fi
  fi
done
