#!/usr/bin/env bash
# The real program as a native Wayland client of weston, whose X11 backend,
# inside a private Xvfb server, gives it a seat: the start-up ID reaches the
# clipboard once the window has the focus and the pointer, and the place read
# at start is written back at close, as a Wayland client cannot know its own.
set -euo pipefail
source "$(dirname "$0")/../support/x-session.sh"
RV61_BINARY=$1
x_session_start

weston_pid=
stop_all() {
    if [[ -n $weston_pid ]]; then
        kill "$weston_pid" 2>/dev/null || true
        wait "$weston_pid" 2>/dev/null || true
    fi
    x_session_stop
}
trap stop_all EXIT

# weston's desktop shell keeps a panel along the top of its output, above
# every window and never under a new one: an opaque colour of its own shows
# when it is up.
printf '[shell]\npanel-color=0xffff0000\nbackground-color=0xff000080\nclock-format=none\n' \
    >"$e2e_folder/weston.ini"
export WAYLAND_DISPLAY=rv61-wayland
weston --config="$e2e_folder/weston.ini" --backend=x11-backend.so --socket="$WAYLAND_DISPLAY" \
    --width=1024 --height=768 --idle-time=0 </dev/null >"$e2e_folder/weston.log" 2>&1 &
weston_pid=$!
wait_until "weston" test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
# weston names the X window of its output in its log.
weston_output=
weston_shown() {
    weston_output=$(sed -n 's/.*x11 output .*, window id \([0-9]*\)$/\1/p' "$e2e_folder/weston.log")
    [[ -n $weston_output ]] && window_shown "$weston_output"
}
wait_until "weston's output window" weston_shown
# In the screen's corner, so that the pointer has room outside it.
xdotool windowmove --sync "$weston_output" 0 0
panel_shown() {
    [[ $(import -window "$weston_output" -depth 8 -crop 1x1+900+16 txt:- | tail -n 1) == *'#FF0000'* ]]
}
wait_until "weston's panel" panel_shown

# The protocol log tells when the window has the keyboard focus and the
# pointer, which nothing outside the compositor can see.
# Qt's Wayland platform keeps its display's objects, and the clipboard's
# contents handed to them, until the process ends: a sanitized build checks
# these runs for memory errors, not for leaks.
wayland_start() {
    : >"$e2e_folder/rv61.log"
    WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" rv61_launch
}

logged() {
    grep -Eq "$1" "$e2e_folder/rv61.log"
}

logged_count() {
    grep -Ec "$1" "$e2e_folder/rv61.log" || true
}

wait_for_focus() {
    wait_until "the keyboard focus" logged 'wl_keyboard@[0-9]+\.enter\('
}

# Qt takes in a change of the keyboard focus only when weston answers the
# sync that it sends on the change, so that a focus and its loss, or a loss
# and a pointer coming in, could meet in one turn. A change is taken in once
# a sync has been answered after the first entry or leave (enter|leave).
focus_change_taken_in() {
    awk -v change="$1" '
        $0 ~ "wl_keyboard@[0-9]+\\." change "\\(" { changed = 1 }
        / -> wl_display@[0-9]+\.sync\(new id wl_callback@[0-9]+\)/ {
            id = $0; sub(/.*wl_callback@/, "", id); sub(/\).*/, "", id); sync[id] = 1
        }
        / -> wl_surface@[0-9]+\.frame\(new id wl_callback@[0-9]+\)/ {
            id = $0; sub(/.*wl_callback@/, "", id); sub(/\).*/, "", id); sync[id] = 0
        }
        changed && /^\[[ 0-9.]*\] wl_callback@[0-9]+\.done\(/ {
            id = $0; sub(/.*wl_callback@/, "", id); sub(/\.done.*/, "", id)
            if (sync[id]) { found = 1; exit }
        }
        END { exit !found }
    ' "$e2e_folder/rv61.log"
}

clipboard_holds() {
    [[ $(wl-paste --no-newline 2>/dev/null) == "$1" ]]
}

rv61_kill() {
    kill "$rv61_pid"
    wait "$rv61_pid" 2>/dev/null || true
    rv61_pid=
}

# weston keeps the pointer where it last saw it when the pointer leaves its
# output, and a window that opens there gets the pointer at once. Each start
# sets that place first: on the panel, where no window ever has the pointer,
# or in the output's middle, which is always inside a window of this size
# wherever weston puts it. A copy made afterwards, which goes through weston,
# makes sure that weston has seen the pointer there before the window opens.
pointer_rests_at() {
    xdotool mousemove --window "$weston_output" "$1" "$2"
    xdotool mousemove 1275 1019
}

pointer_rests_on_panel() {
    pointer_rests_at 600 16
}

pointer_rests_in_middle() {
    pointer_rests_at 512 384
}

pointer_into_window() {
    xdotool mousemove --window "$weston_output" 512 384
}

# Qt hands the window what it read from weston before it reads more: once a
# later move of the pointer is read (a motion, or a new entry where a paste's
# own surface lay under the pointer), the window has had the pointer's coming
# in, and any copy that it made then is in the log.
pointer_event='wl_pointer@[0-9]+\.(motion|enter)\('
pointer_events_beyond() {
    (($(logged_count "$pointer_event") > $1))
}
window_took_pointer() {
    local before
    before=$(logged_count "$pointer_event")
    xdotool mousemove --window "$weston_output" 520 390
    wait_until "a move of the pointer" pointer_events_beyond "$before"
}

# Something the user copied elsewhere before the start.
copy_before_start() {
    wl-copy "copied before"
    wait_until "the earlier copy" clipboard_holds "copied before"
}

reached_clipboard='set_selection\(wl_data_source@[0-9]+, [1-9][0-9]*\)'

# A start with the focus but not the pointer: the start-up copy, made before
# the window had the focus, does not reach the clipboard, and once that first
# focus has ended (the paste takes it; weston may give it back after), the
# pointer coming in copies nothing.
pointer_rests_on_panel
copy_before_start
wayland_start
wait_for_focus
wait_until "Qt to take in the focus" focus_change_taken_in enter
logged 'set_selection\(wl_data_source@[0-9]+, 0\)' || fail "no copy at start-up"
clipboard_holds "copied before" || fail "the clipboard holds '$(wl-paste)'"
wait_until "Qt to take in the loss of the focus" focus_change_taken_in leave
pointer_into_window
wait_until "the pointer in the window" logged 'wl_pointer@[0-9]+\.enter\('
window_took_pointer
clipboard_holds "copied before" || fail "copied again after the first focus: '$(wl-paste)'"
! logged "$reached_clipboard" || fail "a copy reached the clipboard after the first focus"
rv61_kill

# The pointer coming in during the first focus gives the serial that the
# copy needs: the ID is copied once more, and reaches the clipboard.
pointer_rests_on_panel
copy_before_start
wayland_start
wait_for_focus
pointer_into_window
wait_until "the copy again" logged "$reached_clipboard"
clipboard_holds hf12101a || fail "the clipboard holds '$(wl-paste)', not hf12101a"
rv61_kill

# A window that opens under the pointer copies once more at its first
# focus, with no move of the pointer, and only once.
pointer_rests_in_middle
copy_before_start
wayland_start
wait_for_focus
wait_until "the copy again" logged "$reached_clipboard"
clipboard_holds hf12101a || fail "the clipboard holds '$(wl-paste)', not hf12101a"
window_took_pointer
(($(logged_count "$reached_clipboard") == 1)) || fail "copied more than once at the first focus"
rv61_kill
pointer_rests_on_panel

# The place read at start goes back at close; the size is the window's own.
window_bounds() {
    sed -n 's/^\(Left\|Top\|Width\|Height\)=\(.*\)\r$/\2/p' "$(settings_file)" | paste -sd' '
}
printf '[WindowPosnEtc]\r\nLeft=150\r\nTop=130\r\nWidth=600\r\nHeight=500\r\n' >"$(settings_file)"
wayland_start
wait_for_focus
xdotool windowactivate --sync "$weston_output" key --clearmodifiers alt+q
rv61_wait_exit
[[ $(window_bounds) == "150 130 600 500" ]] || fail "wrote '$(window_bounds)'"
grep -q '^PrefixSecondLine=Catalog ID: LMV318-' "$(settings_file)" || fail "not all keys written"

# With only Wayland running, a choice of X11 is named as the reason.
status=0
error=$(env -u DISPLAY QT_QPA_PLATFORM=xcb "$e2e_folder/program/RV61" 2>&1 >/dev/null) || status=$?
((status == 1)) || fail "X11 without a display ended with status $status"
[[ $(tail -n 1 <<<"$error") == *"QT_QPA_PLATFORM=xcb could not start"* ]] ||
    fail "the last line does not name QT_QPA_PLATFORM: $error"
echo "PASS"
