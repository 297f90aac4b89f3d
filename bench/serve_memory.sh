#!/usr/bin/env bash
# The preview server's memory over many distinct page addresses: tarnel-serve on a copy of the blog
# fixture, CYCLES times (default 20000) a page of a new name created and removed, each settled through
# /__tarnel/sync; prints its resident memory before, at each tenth and after, and the growth per cycle.
#
#   bench/serve_memory.sh [CYCLES]          (WORK=/tmp/tarnel-serve-memory; BUILD=build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
cycles=${1:-20000}
work=${WORK:-/tmp/tarnel-serve-memory}
build=${BUILD:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_BENCH=ON -DTARNEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" >/dev/null
serve=$(find "$PWD/$build" -name tarnel-serve -type f -perm -u+x | head -1)
[ -n "$serve" ] || { echo "no tarnel-serve in $build" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cp -r tests/fixtures/blog "$work/site"
"$PWD/$build/bench/serve_bench" churn "$serve" "$work/site" "$cycles"
rm -rf "$work"
