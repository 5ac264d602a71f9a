#!/usr/bin/env bash
# Builds a release with the benchmarks and runs them, or measures the running program.
#
#   bench/run.sh              the benchmarks: the frame, its parts, Present, growth, as ratios
#   bench/run.sh --program    the program in Xvfb + openbox: frames/s, CPU per frame (its own
#                             and the X server's), start-up; --screen 3840x2160 --maximised
#                             for a maximised window on a bigger screen
# Extra arguments go to the benchmark (e.g. --benchmark_filter=frame) or to
# measure_program.py (e.g. --seconds 10).
#
# Exit status: 0 when the targets are met, 3 when one is missed, else a failure to measure.
# The benchmarks' target: the frame with the camera still within 0.5 x the floor. The running
# program's: CPU per presented frame, the program's and the X server's together, within
# 0.5 ms in the default window and 1.5 ms maximised; frames at the display's rate and the first
# frame within measure_program.py's limits.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/dependencies.sh

readonly TARGET_WINDOW_MS=0.5
readonly TARGET_MAXIMISED_MS=1.5

mode=bench
if [ "${1:-}" = --program ]; then
    mode=program
    shift
fi

packages="$BUILD_PACKAGES $BENCH_PACKAGES"
[ "$mode" = program ] && packages="$packages $RUN_PACKAGES"
# shellcheck disable=SC2086 # a list of package names
install_packages $packages || exit 1

cmake --preset release -DFSCENE_BUILD_BENCH=ON >/dev/null
if [ "$mode" = bench ]; then
    cmake --build --preset release --target bench
    exec build/release/bench/bench "$@"
fi
cmake --build --preset release --target fscene

target=$TARGET_WINDOW_MS
for argument in "$@"; do
    [ "$argument" = --maximised ] && target=$TARGET_MAXIMISED_MS
done
report=build/release/measure_program.txt
status=0
python3 bench/measure_program.py build/release/app/fscene "$@" >"$report" || status=$?
# The program's CPU alone has a target of measure_program.py's own, not ours: shown without it.
figures=$(sed '/^  CPU per presented frame/s/, target [^:]*: [A-Za-z]*$//' "$report")
echo "$figures"
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] || exit "$status"
together=$(sed -n "s/.*with the program's \([0-9.]*\) ms.*/\1/p" "$report")
if [ -z "$together" ]; then
    echo "bench/run.sh: no CPU per frame of the program and the X server in the figures" >&2
    exit 2
fi
verdict=met
awk -v t="$together" -v limit="$target" 'BEGIN { exit !(t <= limit) }' || verdict=MISSED
printf '  program + X server per frame %7s ms   target <= %s ms: %s\n' "$together" "$target" "$verdict"
if [ "$verdict" = MISSED ] || echo "$figures" | grep -q MISSED; then
    echo "Targets MISSED"
    exit 3
fi
echo "Targets met"
