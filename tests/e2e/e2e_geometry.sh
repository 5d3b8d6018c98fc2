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
# Every way of starting places the window alike: a close after an untouched
# start writes back exactly the bounds that the start used.
quit_untouched_writes() {
    click 326 27 # Quit
    rv61_wait_exit
    [[ $(window_bounds) == "$1" ]] || fail "$2: wrote '$(window_bounds)', not '$1'"
}
stored="Left=150\r\nTop=130\r\nWidth=600\r\nHeight=500\r\n"
printf "[WindowPosnEtc]\r\n$stored" >"$(settings_file)"
rv61_start
quit_untouched_writes "150 130 600 500" "a readable file"

# Scaled, the X server counts in pixels of the screen and the toolkit in
# larger ones: the place at close is in the measure of the start's, no creep.
for scale in 1.5 2; do
    printf "[WindowPosnEtc]\r\n$stored" >"$(settings_file)"
    QT_SCALE_FACTOR=$scale rv61_start
    xdotool windowactivate --sync "$rv61_window" key --clearmodifiers alt+q
    rv61_wait_exit
    [[ $(window_bounds) == "150 130 600 500" ]] || fail "at scale $scale: wrote '$(window_bounds)'"
done

rm "$(settings_file)"
rv61_start
quit_untouched_writes "20 20 590 515" "no file"

# Qt's own command-line options must change nothing: the program reads none.
rv61_start -geometry 300x200+500+400 -style fusion -platform offscreen
quit_untouched_writes "20 20 590 515" "a start with Qt options"

# A file that cannot be read: the error is reported before the window shows.
run_as_nobody
printf "[WindowPosnEtc]\r\n$stored" >"$(settings_file)"
chown 65534:65534 "$(settings_file)"
chmod 200 "$(settings_file)"
rv61_launch
answer_box Return
wait_until "the main window" main_window_shown
chmod 600 "$(settings_file)"
quit_untouched_writes "20 20 590 515" "an unreadable file, read again at close"
echo "PASS: $first"
