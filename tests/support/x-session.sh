# Sourced by the end-to-end tests: a private X server with a window manager,
# the real RV61 binary in a folder of the test's own, and helpers to click,
# type and read the clipboard. Every wait polls a condition up to a deadline.
#
# The caller sets RV61_BINARY and calls x_session_start; x_session_stop runs
# on exit.

e2e_timeout=${E2E_TIMEOUT:-30}
e2e_folder=$(mktemp -d)
x_server_pid=
window_manager_pid=
rv61_pid=
rv61_window=
rv61_user=()

fail() {
    echo "FAIL: $*" >&2
    local log
    for log in rv61 openbox xvfb weston; do
        if [[ -s $e2e_folder/$log.log ]]; then
            echo "--- $log.log:" >&2
            cat "$e2e_folder/$log.log" >&2
        fi
    done
    exit 1
}

now_ms() {
    local now=${EPOCHREALTIME/[.,]/}
    echo $((now / 1000))
}

# wait_until DESCRIPTION COMMAND...: runs COMMAND until it succeeds or the
# deadline passes.
wait_until() {
    local description=$1
    shift
    local deadline=$(($(now_ms) + e2e_timeout * 1000))
    until "$@" >/dev/null 2>&1; do
        (($(now_ms) < deadline)) || fail "gave up after ${e2e_timeout}s waiting for $description"
        sleep 0.05
    done
}

start_window_manager() {
    openbox --sm-disable </dev/null >>"$e2e_folder/openbox.log" 2>&1 &
    window_manager_pid=$!
}

# Once in a long while the window manager ends at start-up, unable to open the
# display; it is started again until the deadline.
window_manager_ready() {
    if ! kill -0 "$window_manager_pid" 2>/dev/null; then
        wait "$window_manager_pid" || true
        start_window_manager
        return 1
    fi
    xprop -root _NET_WORKAREA | grep -q =
}

x_session_stop() {
    local pid
    for pid in $rv61_pid $window_manager_pid $x_server_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [[ -n ${E2E_KEEP:-} ]] || rm -rf "$e2e_folder"
}

x_session_start() {
    trap x_session_stop EXIT
    [[ -x $RV61_BINARY ]] || fail "no program at $RV61_BINARY"
    # The X server picks a free display itself and tells us its number.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$e2e_folder/display" \
        </dev/null >"$e2e_folder/xvfb.log" 2>&1 &
    x_server_pid=$!
    wait_until "the X server" test -s "$e2e_folder/display"
    export DISPLAY=":$(head -n 1 "$e2e_folder/display")"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$e2e_folder/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"

    wait_until "the X server to answer" xdpyinfo
    start_window_manager
    wait_until "the window manager" window_manager_ready

    # The settings file lies beside the executable: a copy of the binary in
    # the test's folder keeps it away from the build.
    mkdir "$e2e_folder/program"
    cp "$RV61_BINARY" "$e2e_folder/program/RV61"
}

settings_file() {
    echo "$e2e_folder/program/RV61ini.txt"
}

main_window_shown() {
    rv61_window=$(xdotool search --all --onlyvisible --pid "$rv61_pid" --name '^RV61, from ' | head -n 1)
    [[ -n $rv61_window ]]
}

# rv61_launch [ARG...]: starts the program without waiting for its window.
rv61_launch() {
    "${rv61_user[@]}" "$e2e_folder/program/RV61" "$@" </dev/null >>"$e2e_folder/rv61.log" 2>&1 &
    rv61_pid=$!
    rv61_window= # the X server hands a new client the ids of an earlier one
}

rv61_start() {
    rv61_launch "$@"
    wait_until "the main window" main_window_shown
}

# Later starts run the program as the unprivileged user nobody, with a home,
# a configuration folder and a runtime folder of its own; the program's
# folder becomes nobody's.
run_as_nobody() {
    local own=$e2e_folder/nobody
    chmod 711 "$e2e_folder"
    mkdir -m 700 "$own" "$own/home" "$own/config" "$own/runtime"
    chmod 711 "$own"
    chown -R 65534:65534 "$e2e_folder/program" "$own/home" "$own/config" "$own/runtime"
    rv61_user=(setpriv --reuid=65534 --regid=65534 --clear-groups
        env HOME="$own/home" XDG_CONFIG_HOME="$own/config" XDG_RUNTIME_DIR="$own/runtime")
}

rv61_running() {
    kill -0 "$rv61_pid" 2>/dev/null
}

rv61_wait_exit() {
    wait_until "the program to end" eval '! rv61_running'
    wait "$rv61_pid" || fail "RV61 ended with status $?"
    rv61_pid=
}

clipboard_is() {
    [[ $(xclip -o -selection clipboard 2>/dev/null) == "$1" ]]
}

wait_clipboard() {
    wait_until "the clipboard to hold $1" clipboard_is "$1"
}

# click X Y: a left click at X, Y of the main window's client area.
click() {
    xdotool mousemove --window "$rv61_window" "$1" "$2" click 1
}

# type_into X Y TEXT: clicks an edit, selects all it holds and types TEXT.
type_into() {
    click "$1" "$2"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$3"
}

window_title() {
    xprop -id "$rv61_window" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

# A message box of the program: any other window of its that shows.
message_box_shown() {
    message_box=$(xdotool search --onlyvisible --pid "$rv61_pid" 2>/dev/null | grep -vx "$rv61_window" | head -n 1)
    [[ -n $message_box ]]
}

window_shown() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# answer_box KEY...: waits for a message box of the program, sends it the
# keys and waits until that box has gone.
answer_box() {
    wait_until "a message box" message_box_shown
    local box=$message_box
    xdotool windowactivate --sync "$box" key --clearmodifiers "$@"
    wait_until "the message box to close" eval "! window_shown $box"
}

framed() {
    xprop -id "$1" _NET_FRAME_EXTENTS | grep -q '='
}

# frame_origin WINDOW: the screen position of the outer corner of the
# window's frame, as "X Y", once the window manager has framed it.
frame_origin() {
    local x y extents
    wait_until "a frame round window $1" framed "$1"
    x=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left X: *//p')
    y=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left Y: *//p')
    read -r -a extents <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
    echo "$((x - extents[0])) $((y - extents[2]))"
}
