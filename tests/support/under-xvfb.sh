#!/usr/bin/env bash
# under-xvfb.sh [--gtk-font FONT] COMMAND...: runs COMMAND as an X11 client
# of a private Xvfb server, with a configuration folder of its own (where
# GTK, and so Qt's GTK platform theme, finds FONT as the desktop's font) and
# a runtime folder of its own. Its status is COMMAND's.
set -euo pipefail

gtk_font=
if [[ ${1:-} == --gtk-font ]]; then
    gtk_font=$2
    shift 2
fi

folder=$(mktemp -d)
x_server_pid=
stop() {
    [[ -z $x_server_pid ]] || kill "$x_server_pid" 2>/dev/null || true
    [[ -z $x_server_pid ]] || wait "$x_server_pid" 2>/dev/null || true
    rm -rf "$folder"
}
trap stop EXIT

# The X server picks a free display itself and tells us its number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" \
    </dev/null >"$folder/xvfb.log" 2>&1 &
x_server_pid=$!
deadline=$((SECONDS + ${E2E_TIMEOUT:-30}))
until [[ -s $folder/display ]]; do
    if ((SECONDS >= deadline)) || ! kill -0 "$x_server_pid" 2>/dev/null; then
        echo "FAIL: the X server did not start" >&2
        cat "$folder/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done

mkdir -p "$folder/config/gtk-3.0"
mkdir -m 700 "$folder/runtime"
if [[ -n $gtk_font ]]; then
    printf '[Settings]\ngtk-font-name=%s\n' "$gtk_font" >"$folder/config/gtk-3.0/settings.ini"
fi
DISPLAY=":$(head -n 1 "$folder/display")" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$folder/config" \
    XDG_RUNTIME_DIR="$folder/runtime" "$@"
