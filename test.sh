#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: unit, render and end-to-end
# (the program in a real X server), then the same under the sanitizers.
#
#   ./test.sh           (JOBS=N: how many compilers and tests run at once; default one per CPU)
#
# Stages: the default, asan and clang builds and their tests; the Debian package, checked by
# lintian, installed (as root) and run; the fuzzer for 30 s; the Windows build under Wine; the
# conformance probe.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    sed -n '2,10s/^# \{0,1\}//p' "$0"
}
case "${1:-}" in
"") ;;
-h | --help)
    usage
    exit 0
    ;;
*)
    usage >&2
    exit 2
    ;;
esac

. scripts/dependencies.sh
# shellcheck disable=SC2086 # lists of package names
install_packages $BUILD_PACKAGES $TEST_PACKAGES

jobs=${JOBS:-$(nproc)}
# clang builds the whole tree too, for the warnings gcc does not give; its test preset runs the
# unit and render tests, the end-to-end ones being the gcc builds' business.
for preset in default asan clang; do
    echo "== $preset: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: tests"
    ctest --preset "$preset" -j "$jobs"
done

echo "== package: the release build as a .deb, checked by lintian, installed, and the installed fscene run"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
rm -f build/release/fscene_*.deb
if ! (cd build/release && cpack -G DEB >cpack.log 2>&1); then
    cat build/release/cpack.log >&2
    exit 1
fi
package=$(echo build/release/fscene_*.deb)
packaging/check_package.sh "$package"
if [ "$(id -u)" -eq 0 ]; then
    # Removed first: a build with uncommitted changes has its commit's version, and apt-get
    # would keep an installed package of the same version as it is.
    apt-get remove -y -qq fscene >/dev/null 2>&1 || true
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$package" >/dev/null
    echo "installed $(dpkg-query -W -f='${Package} ${Version}' fscene): $(/usr/bin/render_frames --version)"
    scripts/show_program.sh /usr/bin/fscene build/release/installed.png 2
else
    echo "made $package; installing it needs root, so its fscene is tried unpacked"
    rm -rf build/release/unpacked
    dpkg-deb -x "$package" build/release/unpacked
    scripts/show_program.sh build/release/unpacked/usr/bin/fscene build/release/unpacked.png 2
fi

echo "== fuzz: the software device under libFuzzer (clang), a short fixed run"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
tests/fuzz/run.sh 30

echo "== figures"
grep -h "soak:" build/default/Testing/Temporary/LastTest.log || true
grep -h -E "storm:|X server killed|no device:" build/default/Testing/Temporary/LastTest.log || true

echo "== Windows build: cross-compiled with mingw-w64, run under Wine"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
wine_check() { tests/windows/run_under_wine.sh build/mingw/app/fscene.exe build/default/tools/render_frames; }
# A run whose Wine process ends by a signal at the close, silently, gets one more run; the
# first ending is reported above and a second one fails.
status=0
wine_check || status=$?
if [ "$status" -eq 3 ]; then
    echo "== Windows build: the Wine process ended by a signal at the close; once more"
    wine_check
elif [ "$status" -ne 0 ]; then
    exit "$status"
fi

echo "== Conformance: the probe natively and under Wine, judged against the line rule and each other"
tests/conformance/run_under_wine.sh
