#!/usr/bin/env bash
# The real program under X: its caption, the first ID on the real clipboard,
# two IDs reached by clicking and typing, and a close from the window manager's
# close command that writes the settings file.
set -euo pipefail
source "$(dirname "$0")/../support/x-session.sh"
# Usage: e2e_bookid.sh RV61 MAKER_SITE MAN_PAGE_SOURCE
RV61_BINARY=$1
x_session_start

rv61_start
title=$(window_title)
[[ $title == "RV61, from $2, version: 29Sept12" ]] || fail "caption is '$title'"
wait_clipboard hf12101a

click 136 121 # Sep
click 223 169 # 2x
click 255 233 # x9
wait_clipboard Tf12929a

type_into 36 67 13 # year
click 190 121      # Oct
click 183 169      # 1x
click 95 209       # x0
click 113 279      # serial button b
wait_clipboard Rf13a10b

# Alt+F4 is the window manager's close command: the close box's path.
xdotool windowactivate --sync "$rv61_window" key --clearmodifiers alt+F4
rv61_wait_exit
# The first close of an unmoved window with default settings, byte for byte:
# the example RV61(1) shows, with the line ends the program writes.
mapfile -t example < <(sed -n '/^The file is INI text:$/,/^\.EE$/p' "$3" |
    sed -n '/^\.EX$/,/^\.EE$/p' | sed '1d;$d' | sed 's/\\-/-/g; s/\\&//g; s/\\e/\\/g')
((${#example[@]})) || fail "RV61(1) has no example of the settings file"
cmp <(printf '%s\r\n' "${example[@]}") "$(settings_file)" ||
    fail "settings file: $(od -c "$(settings_file)")"
echo "PASS"
