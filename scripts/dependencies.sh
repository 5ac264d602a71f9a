# Debian packages fscene needs, and a function that installs the missing ones.
# Sourced by run.sh and test.sh.

BUILD_PACKAGES="cmake make g++ pkg-config libsdl2-dev libpng-dev libx11-dev libx11-xcb-dev
    libxcb-present-dev libwayland-dev libsimde-dev"
TEST_PACKAGES="googletest libgtest-dev libbenchmark-dev xvfb openbox i3-wm xdotool wmctrl x11-utils
    weston sway grim x11-xserver-utils libdecor-0-plugin-1-cairo imagemagick python3 clang
    libclang-rt-dev dpkg-dev file lintian desktop-file-utils g++-aarch64-linux-gnu qemu-user
    g++-mingw-w64-x86-64 wine wine64 libgl1-mesa-dri"
RUN_PACKAGES="xvfb openbox wmctrl xdotool x11-utils imagemagick python3"

missing_packages() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            printf '%s ' "$package"
        fi
    done
}

# install_packages PACKAGE...: installs what is missing (as root), or says what to run.
install_packages() {
    local missing
    missing=$(missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: $missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing >/dev/null
    else
        echo "Missing packages. Run as root:" >&2
        echo "  sudo apt-get install -y $missing" >&2
        return 1
    fi
}
