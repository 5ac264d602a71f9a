#!/usr/bin/env bash
# Runs the device fuzz target for SECONDS (default 30), starting from the committed seeds,
# and prints how many inputs it ran. What it learns stays in build/fuzz/corpus.
#   tests/fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
target=build/fuzz/tests/fuzz/fuzz_device
mkdir -p build/fuzz/corpus build/fuzz/crashes
log=build/fuzz/fuzz.log
started=$(date +%s%N)
if ! "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/crashes/ build/fuzz/corpus tests/fuzz/seeds >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: FAILED; the input is in build/fuzz/crashes/, the log in $log" >&2
    exit 1
fi
took_ms=$((($(date +%s%N) - started) / 1000000))
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
printf 'fuzz: %s executions in %d.%01d s, no crash, no sanitizer report, no hang\n' \
    "$executions" $((took_ms / 1000)) $((took_ms % 1000 / 100))
