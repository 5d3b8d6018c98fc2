#!/usr/bin/env bash
# What may stand under the settings file's name besides a plain file: the
# null device, a named pipe and a link to a file not made yet. Devices are
# made in the test's own folder, never the system's.
set -euo pipefail
source "$(dirname "$0")/../support/x-session.sh"
RV61_BINARY=$1
x_session_start
program_folder=$e2e_folder/program

quit() {
    xdotool windowactivate --sync "$rv61_window" key --clearmodifiers alt+q
}

# The null device, through a link as people set it up to throw settings
# away: a quiet start with the defaults, a quiet close, the device kept.
mknod "$program_folder/null" c 1 3
ln -s null "$(settings_file)"
rv61_start # a box at start would hold the window back
quit
rv61_wait_exit # a box at close would keep the program running
[[ $(stat -c '%F %t,%T' "$program_folder/null") == "character special file 1,3" ]] ||
    fail "the null device became: $(stat -c '%F %t,%T' "$program_folder/null")"
[[ -L $(settings_file) ]] || fail "the link to the null device was replaced"
rm "$(settings_file)" "$program_folder/null"

# A named pipe: reported at start and at close, without waiting for a writer,
# and never replaced.
mkfifo "$(settings_file)"
rv61_launch
answer_box Return
wait_until "the main window" main_window_shown
quit
wait_until "the error report at close" message_box_shown
rv61_running || fail "the program ended instead of reporting the pipe"
[[ -p $(settings_file) ]] || fail "the pipe was replaced"
answer_box Escape # carry on
window_shown "$rv61_window" || fail "the window went away after Carry on"
# The pipe gives way to the user's own file: the close keeps its texts, which
# start-up could not read, rather than write the defaults over them.
rm "$(settings_file)"
printf '[BookPlate]\r\nFirstLine=Ex libris Ann\r\nPrefixSecondLine=Ann-\r\n' >"$(settings_file)"
quit
rv61_wait_exit
grep -q $'^Left=' "$(settings_file)" || fail "the close after the pipe went did not write"
grep -q $'^FirstLine=Ex libris Ann\r$' "$(settings_file)" &&
    grep -q $'^PrefixSecondLine=Ann-\r$' "$(settings_file)" ||
    fail "the close wrote over texts that start-up could not read: $(cat -A "$(settings_file)")"
rm "$(settings_file)"

# A link made ahead of time to a file in a dotfiles folder: a quiet start,
# and the close makes the file the link names, keeping the link.
mkdir "$e2e_folder/dotfiles"
ln -s ../dotfiles/RV61ini.txt "$(settings_file)"
rv61_start
quit
rv61_wait_exit
[[ -L $(settings_file) ]] || fail "the link was replaced by a file"
grep -q $'^Left=' "$e2e_folder/dotfiles/RV61ini.txt" || fail "the file the link names was not made"
echo "PASS"
