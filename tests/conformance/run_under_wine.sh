#!/usr/bin/env bash
# Runs the conformance probe twice, natively against the stand-in and as the mingw-w64 build
# under Wine (on a private Xvfb display with openbox), then judges both runs.
#
#   tests/conformance/run_under_wine.sh [PROBE_EXE NATIVE_PROBE JUDGE [OUT_DIR]]
#
# Without arguments: the probe of the mingw build and the probe and judge of the default build
# (cmake --preset mingw, cmake --preset default, each built), output in build/conformance/.
# Exit status: the judge's (0 passed, 1 something departs), or 2 when a run could not be made.
# OUT_DIR keeps native/ and wine/ (each api.txt, matrices.txt, cases/*.ppm) and report.txt.
#
# Debian packages needed: wine wine64 xvfb openbox x11-utils libgl1-mesa-dri.
set -euo pipefail

readonly BOOT_TIMEOUT=120  # a fresh WINEPREFIX's first wineboot
readonly PROBE_TIMEOUT=300 # one run of the whole table

fail() {
    echo "conformance: FAIL: $*" >&2
    exit 2
}
note() { echo "conformance: $*"; }

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
case $# in
0) set -- "$REPO/build/mingw/tests/conformance/conformance_probe.exe" \
    "$REPO/build/default/tests/conformance/conformance_probe" \
    "$REPO/build/default/tests/conformance/conformance_judge" "$REPO/build/conformance" ;;
3) set -- "$@" "$REPO/build/conformance" ;;
4) ;;
*)
    echo "usage: $0 [PROBE_EXE NATIVE_PROBE JUDGE [OUT_DIR]]" >&2
    exit 2
    ;;
esac
for built in "$1" "$2" "$3"; do
    [[ -x $built ]] || fail "$built is not built (cmake --preset mingw, or default, and its build)"
done
PROBE_EXE=$(realpath "$1")
NATIVE_PROBE=$(realpath "$2")
JUDGE=$(realpath "$3")
for tool in wine wineserver winepath Xvfb openbox xdpyinfo; do
    command -v "$tool" > /dev/null || fail "$tool not found (see the package list at the top)"
done

WORK=$(mktemp -d /tmp/fscene-conformance.XXXXXX)
OUT=$(realpath -m "$4")
rm -rf "$OUT/native" "$OUT/wine"
mkdir -p "$OUT/native/cases" "$OUT/wine/cases"

# ---- Display, window manager and Wine prefix ------------------------------------------------
XVFB_PID=""
WM_PID=""
export WINEPREFIX=${FSCENE_WINEPREFIX:-$REPO/build/wine-prefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko install dialogs
cleanup() {
    wineserver -k 2> /dev/null || true
    if [[ -n $WM_PID ]]; then kill "$WM_PID" 2> /dev/null || true; fi
    if [[ -n $XVFB_PID ]]; then kill "$XVFB_PID" 2> /dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$WORK/display" \
        > "$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 300); do
        [[ -s $WORK/display ]] && break
        kill -0 "$XVFB_PID" 2> /dev/null || fail "Xvfb ended: $(tail -3 "$WORK/xvfb.log")"
        sleep 0.1
    done
    [[ -s $WORK/display ]] || fail "Xvfb did not report a display"
    export DISPLAY=":$(head -1 "$WORK/display")"
    [[ $(xdpyinfo 2> /dev/null) == *GLX* ]] ||
        fail "Xvfb on $DISPLAY does not answer or has no GLX (Wine's Direct3D needs it)"
}

start_window_manager() {
    openbox > "$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    sleep 0.5
    kill -0 "$WM_PID" 2> /dev/null || fail "openbox did not start on $DISPLAY"
}

boot_wine() {
    mkdir -p "$WINEPREFIX"
    timeout "$BOOT_TIMEOUT" wine wineboot --init > "$WORK/wineboot.log" 2>&1 ||
        fail "wineboot did not finish within ${BOOT_TIMEOUT}s: $(tail -3 "$WORK/wineboot.log")"
    timeout "$BOOT_TIMEOUT" wineserver -w || true
}

start_display
start_window_manager
note "display $DISPLAY with openbox; Wine prefix $WINEPREFIX"
boot_wine

# ---- The two runs and the judgement ---------------------------------------------------------
timeout "$PROBE_TIMEOUT" "$NATIVE_PROBE" "$OUT/native" > "$OUT/native.log" 2>&1 ||
    fail "the native probe failed: $(tail -3 "$OUT/native.log")"
note "native: $(tail -1 "$OUT/native.log")"
timeout "$PROBE_TIMEOUT" wine "$PROBE_EXE" "$(winepath -w "$OUT/wine")" > "$OUT/wine.log" 2>&1 ||
    fail "the probe under Wine failed: $(tail -3 "$OUT/wine.log")"
[[ -s $OUT/wine/api.txt ]] || fail "the probe under Wine wrote no API results: $(tail -3 "$OUT/wine.log")"
note "wine: $(tail -1 "$OUT/wine.log")"

status=0
"$JUDGE" --native "$OUT/native" --wine "$OUT/wine" --exceptions "$HERE/api_exceptions.txt" \
    --report "$OUT/report.txt" || status=$?
note "report: $OUT/report.txt"
exit "$status"
