# shellcheck shell=bash disable=SC2034 # the lists are for the scripts that source this
# Debian packages fscene needs, and a function that installs the missing ones.
# Sourced by run.sh, test.sh, bench/run.sh and .ci/run. Each list holds every package of the
# commands its scripts call, so that a minimal Debian (debootstrap --variant=minbase) needs
# nothing more.

# The release build: compilers, CMake, the libraries the program links (the X11 Present
# extension's among them, for presents on the server's vblank clock) and SIMDe's headers.
BUILD_PACKAGES="cmake make g++ pkg-config libsdl2-dev libpng-dev libx11-dev libx11-xcb-dev
    libxcb-present-dev libwayland-dev libsimde-dev"
# The program on a virtual display (scripts/show_program.sh): Xvfb, openbox, xdotool and wmctrl
# to find and close the window, xwininfo, xprop and xmessage (x11-utils), ImageMagick's import for
# the screenshot, python3 for scripts/virtual_display.py.
RUN_PACKAGES="xvfb openbox wmctrl xdotool x11-utils imagemagick python3"
# bench/run.sh: the benchmarks' library; --program also needs RUN_PACKAGES.
BENCH_PACKAGES="libbenchmark-dev"
# Everything ./test.sh runs: GoogleTest and Google Benchmark, the e2e tests' desktops (i3,
# weston and its window decorations, sway with grim for its pictures, xrdb of x11-xserver-utils
# for a scaled X desktop), clang and its sanitizer and fuzzer runtimes, the stretch built for
# ARM64 and run under qemu, the package (dpkg-dev and file for CPack's dpkg-shlibdeps, git for
# its version from the commit, lintian, desktop-file-utils), and the Windows build under Wine
# (mingw-w64, Wine, Mesa's GL drivers for Wine's Direct3D).
TEST_PACKAGES="googletest libgtest-dev $BENCH_PACKAGES $RUN_PACKAGES i3-wm weston
    libdecor-0-plugin-1-cairo sway grim x11-xserver-utils clang libclang-rt-dev
    g++-aarch64-linux-gnu qemu-user dpkg-dev file git lintian desktop-file-utils
    g++-mingw-w64-x86-64 wine wine64 libgl1-mesa-dri"

missing_packages() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            printf '%s ' "$package"
        fi
    done
}

# The line a user who is not root pastes to install PACKAGE...: with sudo where there is one,
# through su otherwise (a minimal Debian has no sudo).
install_command() {
    local apt="apt-get install -y --no-install-recommends $*"
    if command -v sudo >/dev/null 2>&1; then
        echo "sudo apt-get update && sudo $apt"
    else
        echo "su -c 'apt-get update && $apt'"
    fi
}

# install_packages PACKAGE...: installs what is missing (as root), or prints the line to run.
install_packages() {
    local missing
    missing=$(missing_packages "$@")
    missing=${missing% }
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: $missing"
        export DEBIAN_FRONTEND=noninteractive
        # shellcheck disable=SC2086 # a list of package names
        apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing >/dev/null
    else
        echo "Missing Debian packages. Install them as root, then run this again:" >&2
        echo "  $(install_command "$missing")" >&2
        return 1
    fi
}
