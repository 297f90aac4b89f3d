#!/usr/bin/env bash
# Start-up of tarnel-serve measured interleaved, since a single start swings with the machine's load: in
# turn, one start of each given tarnel-serve until its first /__tarnel/sync answers, and one `tarnel test`,
# RUNS times on one core; prints every time and the median of each. bench/serve_bench does the timing: from
# the fork to the sync's answer (to the test's exit), with blocking reads, so no tool started per run and
# no polling step is timed with the server.
#
#   bench/serve_startup.sh PROJECT RUNS TARNEL TARNEL_SERVE [TARNEL_SERVE ...]   (CORE=12 by default)
set -euo pipefail
project=$(realpath "$1") runs=$2 tarnel=$(realpath "$3")
shift 3
serves=()
for serve in "$@"; do serves+=("$(realpath "$serve")"); done
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_BENCH=ON -DTARNEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target serve_bench >/dev/null
exec taskset -c "${CORE:-12}" "$build/bench/serve_bench" startup "$runs" "$tarnel" "$project" "${serves[@]}"
