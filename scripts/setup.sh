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
    # The plates window's end-to-end test: a session bus, the AT-SPI bus and
    # a screen reader's view of the window from Debian's Python
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi python3-gi gir1.2-atspi-2.0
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
