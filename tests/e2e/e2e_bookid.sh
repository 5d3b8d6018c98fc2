#!/usr/bin/env bash
# The real program under X: its caption, the first ID on the real clipboard,
# two IDs reached by clicking and typing, and a close from the window manager's
# close command that writes the settings file.
set -euo pipefail
source "$(dirname "$0")/../support/x-session.sh"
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
# The first close of an unmoved window with default settings, byte for byte.
cmp <(printf '%s\r\n' '[WindowPosnEtc]' 'Left=20' 'Top=20' 'Width=590' 'Height=515' '' \
    '[BookPlate]' 'FirstLine=From the library of Quorbin' 'PrefixSecondLine=Catalog ID: LMV318-') \
    "$(settings_file)" || fail "settings file: $(od -c "$(settings_file)")"
echo "PASS"
