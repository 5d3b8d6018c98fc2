#!/usr/bin/env bash
# A close on a full disk: the program and its settings file on a small tmpfs
# that holds not one byte more. The close reports the error and keeps the old
# file whole; once there is room again, the next close writes it.
set -euo pipefail
if [[ -z ${RV61_E2E_OWN_MOUNTS:-} ]]; then
    # A mount namespace of the test's own: the tmpfs goes with the test, even
    # when the test is killed.
    RV61_E2E_OWN_MOUNTS=1 unshare -m --propagation private true 2>/dev/null || {
        echo "SKIP: this system refuses a mount namespace (needs the superuser)"
        exit 77
    }
    RV61_E2E_OWN_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/../support/x-session.sh"
RV61_BINARY=$1
x_session_start

program_folder=$e2e_folder/program
size_kib=$(($(stat -c %s "$RV61_BINARY") / 1024 + 256))
mount -t tmpfs -o "size=${size_kib}k" tmpfs "$program_folder" || {
    echo "SKIP: this system refuses to mount a tmpfs"
    exit 77
}
trap 'umount -l "$program_folder"; x_session_stop' EXIT
cp "$RV61_BINARY" "$program_folder/RV61"
original=$(printf '%s\r\n' '; mine' '[WindowPosnEtc]' 'Left=150' 'Top=130' 'Width=600' 'Height=500')
printf '%s' "$original" >"$(settings_file)"
dd if=/dev/zero of="$program_folder/filler" bs=4k 2>/dev/null || true
dd if=/dev/zero of="$program_folder/filler" bs=1 oflag=append conv=notrunc 2>/dev/null || true
[[ $(df --output=avail "$program_folder" | tail -n 1) -eq 0 ]] || fail "the tmpfs is not full"

rv61_start
xdotool windowactivate --sync "$rv61_window" key --clearmodifiers alt+q
wait_until "the error report" message_box_shown
rv61_running || fail "the program ended instead of reporting the full disk"
cmp <(printf '%s' "$original") "$(settings_file)" || fail "the settings file changed"
[[ $(ls "$program_folder") == $'RV61\nRV61ini.txt\nfiller' ]] ||
    fail "files left behind: $(ls "$program_folder")"
answer_box Escape # carry on
window_shown "$rv61_window" || fail "the window went away after Carry on"

rm "$program_folder/filler"
xdotool windowactivate --sync "$rv61_window" key --clearmodifiers alt+q
rv61_wait_exit
grep -q $'^Left=150\r$' "$(settings_file)" || fail "the next close did not write: $(cat "$(settings_file)")"
echo "PASS"
