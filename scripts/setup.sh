#!/usr/bin/env bash
# Installs the Debian packages RV61 needs to build, run and test, then builds it
# into build/. Sourced by run.sh and test.sh.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache lld
    qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core fonts-liberation2
    libcups2-dev cups cups-client cups-bsd cups-ipp-utils
    xvfb xauth openbox xdotool xclip x11-utils poppler-utils python3 imagemagick
    clang libclang-rt-14-dev llvm
    libacl1-dev acl strace dosfstools iproute2
    desktop-file-utils appstream man-db util-linux
    dpkg-dev file lintian
    libzip-dev libreoffice-calc-nogui
    libzint-dev zbar-tools glabels-data
    # a FAT stick through FUSE, for the settings tests
    fusefat
    # the Wayland platform, so that the tests see the messages a desktop gives
    qt6-wayland
    # the platform themes the window is tested under: qt6ct and the GTK theme
    qt6ct qt6-gtk-platformtheme
    # the window's place at close, asked of the X server
    libxcb1-dev
    # the window as a native Wayland client, under weston, its clipboard read back
    weston wl-clipboard
    # a colour emoji font, whose glyphs have no outlines: tst_glyphcheck
    fonts-noto-color-emoji
    # The plates window's end-to-end test: a session bus, the AT-SPI bus and
    # a screen reader's view of the window from Debian's Python
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi python3-gi gir1.2-atspi-2.0
)

# A package counts as installed once dpkg has unpacked and configured it,
# also while its triggers wait (triggers-pending, triggers-awaited): it works
# already, and the next dpkg run processes them. Every other state
# (half-configured, unpacked, config-files, not installed, or one that needs
# reinstalling) is left to apt-get install, which mends it.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Eflag} ${db:Status-Status}\n' \
    "${packages[@]}" 2>/dev/null |
    awk '$2 == "ok" && ($3 == "installed" || $3 == "triggers-pending" ||
        $3 == "triggers-awaited") { print $1 }' || true)
missing=()
for package in "${packages[@]}"; do
    if ! grep -qxF -- "$package" <<<"$installed"; then
        missing+=("$package")
    fi
done

# apt_get ARGUMENTS...: apt-get as root, waiting for another apt or dpkg at
# work (an update, an unattended upgrade) rather than stopping.
# DPkg::Lock::Timeout waits for dpkg's own lock, but apt 2.6 waits for none of
# its own (the package lists', the download folder's): a run that one of them
# refused is tried again, within the same 600 s. Its messages are in English,
# so that a lock's can be told.
apt_get() {
    local deadline=$((SECONDS + 600)) errors status
    errors=$(mktemp)
    while true; do
        status=0
        "${sudo_cmd[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout=600 "$@" 2>"$errors" || status=$?
        cat "$errors" >&2
        if ((status == 0)) || ! grep -q '^E: Could not get lock' "$errors" ||
            ((SECONDS >= deadline)); then
            rm -f "$errors"
            return "$status"
        fi
        echo "Another package manager is at work: waiting for it" >&2
        sleep 2
    done
}

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo_cmd=(sudo)
    fi
    apt_get update
    apt_get install -y "${missing[@]}"
fi

project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# New build folders use Ninja; a folder made with another generator keeps it.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
cmake -S "$project_dir" -B "$project_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$project_dir/build" --parallel "$(nproc)"
