#!/usr/bin/env bash
# The window reopens where and as large as it was closed, start after start,
# under a real window manager.
set -euo pipefail
source "$(dirname "$0")/../support/x-session.sh"
RV61_BINARY=$1
x_session_start

window_bounds() {
    sed -n 's/^\(Left\|Top\|Width\|Height\)=\(.*\)\r$/\2/p' "$(settings_file)" | paste -sd' '
}

client_geometry() {
    xdotool getwindowgeometry --shell "$rv61_window" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | paste -sd' '
}

geometry_is() {
    [[ $(client_geometry) == "$1" ]]
}

rv61_start
xdotool windowsize --sync "$rv61_window" 640 480
xdotool windowmove --sync "$rv61_window" 300 200
moved=$(client_geometry)
click 326 27 # Quit
rv61_wait_exit
first=$(window_bounds)
[[ $first == *" 640 480" ]] || fail "size written as: $first"

for start in 2 3 4; do
    rv61_start
    wait_until "the window at $moved (start $start)" geometry_is "$moved"
    click 326 27 # Quit
    rv61_wait_exit
    [[ $(window_bounds) == "$first" ]] || fail "start $start wrote '$(window_bounds)', not '$first'"
done
echo "PASS: $first"
