#!/usr/bin/env bash
# Takes a picture of the RV61 window as it opens with default settings, under
# a private X server with a window manager, for the README.
#
#   scripts/screenshot.sh [--invalid | --plates] [FILE]
#
# FILE defaults to docs/window.png. --invalid first types a one-digit year,
# so that the window shows "Some data invalid". --plates takes the RV61Plates
# window instead, with the test catalogues open, into docs/plateswindow.png.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

invalid=
plates=
if [[ ${1:-} == --invalid ]]; then
    invalid=1
    shift
elif [[ ${1:-} == --plates ]]; then
    plates=1
    shift
fi
default_output=$project_dir/docs/window.png
[[ -z $plates ]] || default_output=$project_dir/docs/plateswindow.png
output=$(realpath -m "${1:-$default_output}")

source "$project_dir/scripts/setup.sh"
source "$project_dir/tests/support/x-session.sh"
RV61_BINARY=$project_dir/build/RV61
x_session_start

# A picture is taken once two in a row are the same, show more than a blank
# frame and differ from the one before the last change: the window has been
# painted and has settled.
previous_shot=
stale_shot=
window_settled() {
    local shot
    import -frame -window "$rv61_window" "$e2e_folder/shot.png" || return 1
    shot=$(md5sum <"$e2e_folder/shot.png")
    if [[ $shot == "$previous_shot" && $shot != "$stale_shot" &&
        $(convert "$e2e_folder/shot.png" -format %k info:) -gt 16 ]]; then
        return 0
    fi
    previous_shot=$shot
    return 1
}

plates_window_shown() {
    rv61_window=$(xdotool search --onlyvisible --pid "$rv61_pid" --name 'RV61 Plates$' | head -n 1)
    [[ -n $rv61_window ]]
}

if [[ -n $plates ]]; then
    # Its own preferences in a folder of the picture's, the defaults.
    catalogues=$project_dir/tests/rv61plates/catalogues
    XDG_CONFIG_HOME=$e2e_folder/config "$project_dir/build/RV61Plates" \
        "$catalogues/catalogue.ods" "$catalogues/shelves.ods" </dev/null >>"$e2e_folder/rv61.log" 2>&1 &
    rv61_pid=$!
    wait_until "the plates window" plates_window_shown
    xdotool windowsize --sync "$rv61_window" 1280 800
    wait_until "the window to settle" window_settled
    convert "$e2e_folder/shot.png" -colors 64 "PNG8:$output"
    echo "Wrote $output"
    exit 0
fi

rv61_start
wait_clipboard hf12101a
wait_until "the window to settle" window_settled
if [[ -n $invalid ]]; then
    stale_shot=$previous_shot
    type_into 36 67 1 # year
    wait_until "the window to show the invalid year" window_settled
fi
# Few colours keep the file small; the text stays crisp.
convert "$e2e_folder/shot.png" -colors 64 "PNG8:$output"
echo "Wrote $output"
