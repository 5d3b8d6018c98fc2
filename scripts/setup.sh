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
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# New build folders use Ninja; a folder made with another generator keeps it.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
cmake -S "$project_dir" -B "$project_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$project_dir/build" --parallel "$(nproc)"
