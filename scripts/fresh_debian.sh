#!/usr/bin/env bash
# The README's two commands in a fresh minimal Debian 12 (debootstrap --variant=minbase), so a
# package missing from scripts/dependencies.sh fails here instead of on a user's machine.
#
#   scripts/fresh_debian.sh [--no-test-sh] [ROOT]   (as root; ROOT by default build/fresh-root)
#
# In a root holding a clone of the committed HEAD (uncommitted files stay out):
#   1. a new user's ./run.sh prints the install line and fails; root runs exactly that line;
#      the user's ./run.sh then shows the program on a virtual display and saves a screenshot;
#   2. root, with no sudo, runs ./run.sh (the same check of its screenshot) and ./test.sh.
# The user goes first, while the root has only minbase's packages; --no-test-sh stops before
# test.sh, for a quick check of the install lines.
# Every stage is timed. The mounts live in a mount namespace of their own and are also undone on
# any exit, with every process left in the root. JOBS goes to test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$(pwd)

SUITE=bookworm
USER_NAME=fscene-user
PATH_IN_ROOT=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

if [ "$(id -u)" -ne 0 ]; then
    echo "$0: debootstrap, chroot and mount need root." >&2
    exit 2
fi

# A namespace of our own: whatever ends this script, its mounts go with it.
if [ -z "${FSCENE_FRESH_NAMESPACE:-}" ]; then
    FSCENE_FRESH_NAMESPACE=1 exec unshare --mount --propagation private "$REPO/scripts/fresh_debian.sh" "$@"
fi

run_test_sh=yes
if [ "${1:-}" = --no-test-sh ]; then
    run_test_sh=no
    shift
fi
if [ $# -gt 1 ] || [[ ${1:-} == -* ]]; then
    echo "usage: $0 [--no-test-sh] [ROOT]" >&2
    exit 2
fi
ROOT=$(realpath -m "${1:-build/fresh-root}")

command -v debootstrap >/dev/null || {
    echo "$0: needs debootstrap (apt-get install -y --no-install-recommends debootstrap)." >&2
    exit 2
}

# The Debian mirror the host uses, so the root gets the same packages.
host_mirror() {
    local mirror=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources | head -n 1)
    elif [ -f /etc/apt/sources.list ]; then
        mirror=$(awk '$1 == "deb" && $3 == "'$SUITE'" { print $2; exit }' /etc/apt/sources.list)
    fi
    echo "${mirror:-http://deb.debian.org/debian}"
}

mounted=()
mount_in_root() { # mount_in_root DIR MOUNT-ARGUMENTS...
    local dir=$ROOT$1
    shift
    mkdir -p "$dir"
    mount "$@" "$dir"
    mounted+=("$dir")
}

# Processes left in the root (an X server, a wineserver) would keep its mounts busy.
kill_root_processes() {
    local link pid
    for link in /proc/[0-9]*/root; do
        pid=${link#/proc/}
        pid=${pid%/root}
        [ "$(readlink "$link" 2>/dev/null)" = "$ROOT" ] && kill -9 "$pid" 2>/dev/null
    done
    return 0
}

cleanup() {
    local i
    kill_root_processes
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
    mounted=()
}
trap cleanup EXIT

timings=()
stage() { # stage NAME COMMAND...: runs COMMAND, prints its time, fails the script with it.
    local name=$1 start status=0
    shift
    echo "== fresh Debian: $name"
    start=$(date +%s)
    "$@" || status=$?
    timings+=("$(printf '%5d s  %s' "$(($(date +%s) - start))" "$name")")
    if [ "$status" -ne 0 ]; then
        echo "== fresh Debian: FAILED ($status): $name" >&2
        exit 1
    fi
}

# in_root USER COMMAND: COMMAND by bash in the root, as USER, with a login's clean environment.
in_root() {
    local user=$1 home=/root
    [ "$user" = root ] || home=/home/$user
    chroot --userspec="$user:$user" "$ROOT" /usr/bin/env -i HOME="$home" USER="$user" \
        LOGNAME="$user" PATH="$PATH_IN_ROOT" LANG=C.UTF-8 TERM=dumb ${JOBS:+JOBS=$JOBS} \
        /bin/bash -c "cd ~ && $2"
}

make_root() {
    kill_root_processes
    if [ -e "$ROOT" ]; then
        rm -rf --one-file-system "$ROOT"
    fi
    mkdir -p "$(dirname "$ROOT")"
    debootstrap --variant=minbase "$SUITE" "$ROOT" "$(host_mirror)"
    # The host's sources (updates and security too) where it is the same release.
    if grep -qs "$SUITE" /etc/apt/sources.list.d/debian.sources; then
        rm -f "$ROOT/etc/apt/sources.list"
        cp /etc/apt/sources.list.d/debian.sources "$ROOT/etc/apt/sources.list.d/"
    fi
    cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf"
}

mount_root() {
    mount_in_root /proc -t proc proc
    mount_in_root /sys -t sysfs sysfs
    mount_in_root /dev --bind /dev
    mount_in_root /dev/pts --bind /dev/pts
    mount_in_root /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
    mount_in_root /tmp -t tmpfs -o mode=1777,nosuid,nodev tmp
}

# clone_into HOME USER: a clone of the committed HEAD, as a user's clone would be.
clone_into() {
    local dest=$ROOT$1/fscene
    git clone --quiet --no-local --no-checkout "$REPO" "$dest"
    git -C "$dest" checkout --quiet --detach "$(git -C "$REPO" rev-parse HEAD)"
    in_root root "chown -R $2:$2 $1/fscene"
}

make_clones() {
    in_root root "useradd --create-home --shell /bin/bash $USER_NAME"
    clone_into "/home/$USER_NAME" "$USER_NAME"
    clone_into /root root
}

# The saved screenshot of the window: a PNG of a real window, with the scene's colours in it.
check_screenshot() { # check_screenshot USER SCREENSHOT
    local facts
    facts=$(in_root "$1" "identify -format '%m %w %h %k' $2") || return 1
    echo "screenshot $2: $facts (format, width, height, colours)"
    read -r format width height colours <<<"$facts"
    [ "$format" = PNG ] && [ "$width" -ge 640 ] && [ "$height" -ge 480 ] && [ "$colours" -ge 3 ]
}

# A new user: run.sh fails with the line to run as root; root runs it; run.sh then works.
user_gets_install_line() {
    local output status=0
    output=$(in_root "$USER_NAME" "cd fscene && ./run.sh" 2>&1) || status=$?
    echo "$output"
    [ "$status" -ne 0 ] || {
        echo "run.sh as $USER_NAME on a bare root did not stop for packages" >&2
        return 1
    }
    INSTALL_LINE=$(echo "$output" | sed -n 's/^  \(.*apt-get install.*\)$/\1/p' | tail -n 1)
    [ -n "$INSTALL_LINE" ] || {
        echo "run.sh printed no install line" >&2
        return 1
    }
}
root_runs_install_line() {
    echo "as root: $INSTALL_LINE"
    in_root root "export DEBIAN_FRONTEND=noninteractive; $INSTALL_LINE"
}
runs_program() { # runs_program USER
    in_root "$1" "cd fscene && ./run.sh" && check_screenshot "$1" "fscene/build/release/screenshot.png"
}
root_runs_tests() {
    in_root root "cd fscene && ./test.sh"
}

start=$(date +%s)
stage "debootstrap --variant=minbase $SUITE from $(host_mirror)" make_root
mount_root
stage "a new user, and clones of $(git rev-parse --short HEAD) for it and root" make_clones
stage "the user's ./run.sh prints the install line" user_gets_install_line
stage "root runs the printed line" root_runs_install_line
stage "the user's ./run.sh shows the program" runs_program "$USER_NAME"
stage "root's ./run.sh (no sudo) shows the program" runs_program root
if [ "$run_test_sh" = yes ]; then
    stage "root's ./test.sh" root_runs_tests
fi

echo "== fresh Debian: passed in $(($(date +%s) - start)) s"
printf '%s\n' "${timings[@]}"
