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

export WAYLAND_DISPLAY=rv61-wayland
weston --backend=x11-backend.so --socket="$WAYLAND_DISPLAY" --width=1024 --height=768 \
    --idle-time=0 </dev/null >"$e2e_folder/weston.log" 2>&1 &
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

wait_for_focus() {
    wait_until "the keyboard focus" logged 'wl_keyboard@[0-9]+\.enter\('
}

clipboard_holds() {
    [[ $(wl-paste --no-newline 2>/dev/null) == "$1" ]]
}

rv61_kill() {
    kill "$rv61_pid"
    wait "$rv61_pid" 2>/dev/null || true
    rv61_pid=
}

# The pointer stays off weston's output until a case moves it in: weston
# keeps the pointer where it last saw it, so a case leaves it out there.
pointer_away() {
    xdotool mousemove 1275 1019
}

# The window opens where weston puts it, inside the output: the output's
# middle is always inside a window of this size.
pointer_into_window() {
    xdotool mousemove --window "$weston_output" 512 384
}

# Something the user copied elsewhere before the start.
pointer_away
wl-copy "copied before"
wait_until "the earlier copy" clipboard_holds "copied before"

# A start with the focus but no pointer: the start-up copy, made before the
# window had the focus, did not reach the clipboard, and once that first
# focus has ended (the paste took it), nothing copies again.
wayland_start
wait_for_focus
logged 'set_selection\(wl_data_source@[0-9]+, 0\)' || fail "no copy at start-up"
clipboard_holds "copied before" || fail "the clipboard holds '$(wl-paste)'"
pointer_into_window
wait_until "the pointer in the window" logged 'wl_pointer@[0-9]+\.enter\('
clipboard_holds "copied before" || fail "copied again after the first focus: '$(wl-paste)'"
rv61_kill
pointer_away

# The pointer coming in during the first focus gives the serial that the
# copy needs: the ID is copied once more, and reaches the clipboard.
wl-copy "copied before"
wayland_start
wait_for_focus
pointer_into_window
wait_until "the copy again" logged 'set_selection\(wl_data_source@[0-9]+, [1-9][0-9]*\)'
clipboard_holds hf12101a || fail "the clipboard holds '$(wl-paste)', not hf12101a"
rv61_kill
pointer_away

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
