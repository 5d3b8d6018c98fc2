#!/usr/bin/env bash
# The installed program as an ordinary user: installs the build into a staging
# folder, lays that install over its real bin folder in a mount namespace of
# its own (so the program runs from the very path it was installed to and the
# system stays as it was), and starts it as nobody by its menu entry's command,
# in an environment like a Wayland desktop's. Its window must be an X11 window
# whose WM_CLASS matches the entry's StartupWMClass; Alt+Q closes it, and the
# settings must be in that user's configuration folder, not beside the program.
# Usage: e2e_installed.sh BUILD_BINARY CMAKE BUILD_DIR PREFIX BINDIR APP_ID
set -euo pipefail
source "$(dirname "$0")/../support/x-session.sh"
RV61_BINARY=$1
cmake=$2 build=$3 prefix=$4 bindir=$5 app_id=$6
x_session_start

# nobody may pass through the test's folder, but not list it.
chmod 711 "$e2e_folder"
stage=$e2e_folder/stage
mkdir -m 755 "$stage"
DESTDIR=$stage "$cmake" --install "$build" >"$e2e_folder/install.log"
entry=$stage$prefix/share/applications/$app_id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
eval "menu_command=($exec_line)"
startup_wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[[ -n $startup_wm_class ]] || fail "no StartupWMClass in $entry"

user=$e2e_folder/user
mkdir -p "$user/home" "$user/config" "$user/runtime"
chmod 700 "$user/runtime"
chown -R 65534:65534 "$user"

# A sanitized build's options, which the test command sets, go along.
sanitizer_options=()
for variable in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [[ -z ${!variable:-} ]] || sanitizer_options+=("$variable=${!variable}")
done

# start_as_nobody [VARIABLE=VALUE...]: the menu command as nobody, with only
# the given environment besides the session's.
start_as_nobody() {
    unshare --mount -- sh -c 'mount -t overlay overlay -o "lowerdir=$1:$2" "$2" && shift 2 && exec "$@"' \
        sh "$stage$bindir" "$bindir" \
        setpriv --reuid=65534 --regid=65534 --clear-groups -- \
        env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$user/home" \
        XDG_RUNTIME_DIR="$user/runtime" XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-none \
        "${sanitizer_options[@]}" "$@" "${menu_command[@]}" </dev/null >>"$e2e_folder/rv61.log" 2>&1 &
    rv61_pid=$!
    wait_until "the installed program's window" main_window_shown
}

wm_class() {
    xprop -id "$rv61_window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p'
}

# check_settings FILE: written by nobody at the close, in its own folder.
check_settings() {
    [[ -f $1 ]] || fail "no settings file at $1; files of the user: $(find "$user" -type f)"
    [[ $(stat -c %u "$1") == 65534 ]] || fail "$1 is not the user's own"
    [[ $(stat -c %a "$(dirname "$1")") == 700 ]] || fail "$(dirname "$1") is open to others"
    grep -q $'^FirstLine=From the library of Quorbin\r$' "$1" || fail "$1 holds: $(cat "$1")"
    grep -q $'^\[WindowPosnEtc\]\r$' "$1" || fail "$1 holds: $(cat "$1")"
}

# Each case: the environment given, and where the settings must end up.
cases=(
    "XDG_CONFIG_HOME=$user/config|$user/config/RV61/RV61ini.txt"
    "|$user/home/.config/RV61/RV61ini.txt"
)
for case in "${cases[@]}"; do
    variables=${case%%|*} expected=${case#*|}
    # shellcheck disable=SC2086 # no variable or one, without blanks
    start_as_nobody $variables
    class=$(wm_class)
    [[ $class == *"\"$startup_wm_class\""* ]] ||
        fail "WM_CLASS is $class, StartupWMClass is $startup_wm_class"
    [[ $(xprop -id "$rv61_window" _NET_WM_PID | sed 's/.*= //') == "$rv61_pid" ]] ||
        fail "the window is not the program's"
    xdotool windowactivate --sync "$rv61_window" key --clearmodifiers alt+q
    rv61_wait_exit
    check_settings "$expected"
    [[ ! -e $stage$bindir/RV61ini.txt ]] || fail "settings written beside the installed program"
    echo "settings of '${variables:-no XDG_CONFIG_HOME}' in $expected; WM_CLASS $class"
done
echo "PASS"
