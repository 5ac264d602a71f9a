#!/usr/bin/env bash
# Builds a release with the benchmarks and runs them, or measures the running program.
#
#   bench/run.sh              the benchmarks: the frame, its parts, Present, growth, as ratios
#   bench/run.sh --program    the program in Xvfb + openbox: frames/s, CPU per frame (its own
#                             and the X server's) with the camera still and moving, presents
#                             against the display's clock, start-up; --both adds a window
#                             maximised on a 3840x2160 screen
# Extra arguments go to the benchmark (e.g. --benchmark_filter=frame) or to
# measure_program.py (e.g. --seconds 10).
#
# Exit status: 0 when the targets are met, 3 when one is missed, else a failure to measure.
# The benchmarks' target: the frame with the camera still within 0.5 x the floor. The running
# program's are measure_program.py's: CPU per presented frame, program + X server, camera still
# and eye moving, in the default window and maximised; frames at the display's rate.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/dependencies.sh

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

exec python3 bench/measure_program.py build/release/app/fscene "$@"
