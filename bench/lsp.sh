#!/usr/bin/env bash
# The language server's benchmark: for each size N, generates the synthetic project of run.sh and times
# tarnel-lsp as an editor drives it (bench/lsp_bench.py): a keystroke in a post until its diagnostics are
# published, completion in the layout every post uses, that layout saved until its diagnostics are out,
# the start-up against `tarnel test` and the peak memory against the peak of `tarnel test`.
#
#   bench/lsp.sh [N ...]          (default: 10000 100000; EDITS=40; WORK=/tmp/tarnel-lsp-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
edits=${EDITS:-40}
work=${WORK:-/tmp/tarnel-lsp-bench}
build=${BUILD:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_BENCH=ON -DTARNEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tarnel tarnel-lsp site_generator >/dev/null
tarnel=$PWD/$build/tarnel
lsp=$PWD/$build/tarnel-lsp
generator=$PWD/$build/bench/site_generator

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
  figures=$work/lsp-$n.txt
  python3 bench/lsp_bench.py "$lsp" "$site" "$site/posts/post-$post.epellum" "$edits" >"$figures"
  echo "== N = $n ($edits keystrokes and completions, $(( edits / 3 > 3 ? edits / 3 : 3 )) layout saves)"
  printf '%-34s %10s %10s\n' figure median p90
  for kind in keystroke completion layout_keystroke_own layout_keystroke_verdict layout_save; do
    printf '%-34s %10s %10s\n' "$kind (ms)" "$(figure "${kind}_median_ms" "$figures")" "$(figure "${kind}_p90_ms" "$figures")"
  done
  startup=$(figure startup_s "$figures")
  printf '%-34s %10s   tarnel test %s s, ratio %s\n' "start-up (s)" "$startup" "$test_s" \
    "$(awk -v a="$startup" -v b="$test_s" 'BEGIN { printf "%.2f", a / b }')"
  rss=$(figure peak_rss_mib "$figures")
  printf '%-34s %10s   tarnel test %s MiB, ratio %s\n' "peak RSS (MiB)" "$rss" "$test_rss" \
    "$(awk -v a="$rss" -v b="$test_rss" 'BEGIN { printf "%.2f", a / b }')"
done
