#!/usr/bin/env bash
# shellcheck disable=SC2016 # the scripts given to bash -c expand their own arguments
# scripts/dependencies.sh as a user who is not root meets it: the line it prints is the one to
# paste, with sudo only where there is one; installed packages are left off it.
set -euo pipefail
DEPENDENCIES=$(realpath "$(dirname "$0")/../../scripts/dependencies.sh")

bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
# A PATH of only these: id says uid 1000, and sudo is there or not as each case asks.
for tool in dpkg-query grep; do
    ln -s "$(type -P "$tool")" "$bin/$tool"
done
printf '#!/bin/sh\necho 1000\n' >"$bin/id"
chmod +x "$bin/id"

failures=0
# expect_line SUDO(yes|no) EXPECTED PACKAGE...: the printed line, and install_packages' failure.
expect_line() {
    local sudo=$1 expected=$2 printed status=0
    shift 2
    rm -f "$bin/sudo"
    [ "$sudo" = no ] || ln -s "$(type -P true)" "$bin/sudo"
    printed=$(PATH=$bin "$BASH" -c '. "$1"; shift; install_packages "$@"' - "$DEPENDENCIES" "$@" \
        2>&1 >/dev/null) || status=$?
    printed=$(echo "$printed" | sed -n 's/^  //p')
    if [ "$status" -ne 1 ] || [ "$printed" != "$expected" ]; then
        echo "FAIL (sudo: $sudo, packages: $*): exit $status, printed: $printed" >&2
        echo "     expected: $expected" >&2
        failures=$((failures + 1))
    fi
}

apt="apt-get install -y --no-install-recommends"
absent=fscene-test-absent-package
# bash is installed on any Debian: it must not be on the line.
expect_line yes "sudo apt-get update && sudo $apt $absent" bash "$absent"
expect_line no "su -c 'apt-get update && $apt $absent other-$absent'" "$absent" bash "other-$absent"

# Nothing missing: nothing printed, success.
rm -f "$bin/sudo"
out=$(PATH=$bin "$BASH" -c '. "$1"; install_packages bash' - "$DEPENDENCIES" 2>&1) ||
    { echo "FAIL: install_packages of an installed package failed: $out" >&2; failures=$((failures + 1)); }
[ -z "$out" ] || { echo "FAIL: install_packages of an installed package printed: $out" >&2; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "install lines as printed: all cases passed"
exit "$((failures > 0))"
