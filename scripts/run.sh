#!/usr/bin/env bash
# Installs what is missing, builds RV61 and starts it.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$project_dir/scripts/setup.sh"

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "RV61 is built (build/RV61), but there is no display to show its window on:" >&2
    echo "neither DISPLAY nor WAYLAND_DISPLAY is set. Run this from a desktop session." >&2
    exit 1
fi
exec "$project_dir/build/RV61"
