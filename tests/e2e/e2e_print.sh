#!/usr/bin/env bash
# Printing for real: two bookplates through a private CUPS scheduler whose
# default queue hands each job to a listener of ours, read back with
# pdftotext; the close guard; stopped and rejecting queues keep the queue; a
# scheduler that does not answer leaves the window working and is reported in
# time; and ending the program from a print error writes nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/x-session.sh"
RV61_BINARY=$1
cupsd=("bash" "$here/../support/private-cupsd.sh")

# The scheduler's own user must reach its folder, so it gets one of its own.
cups_folder=$(mktemp -d)
stop_all() {
    "${cupsd[@]}" stop "$cups_folder" || true
    rm -rf "$cups_folder"
    x_session_stop
}
x_session_start
trap stop_all EXIT
CUPS_SERVER=$("${cupsd[@]}" start "$cups_folder")
export CUPS_SERVER CUPS_SERVERROOT="$cups_folder/client" HOME="$cups_folder"
unset LPDEST PRINTER
"${cupsd[@]}" add-queue "$cups_folder" bookplates --default


queue_plate() {
    type_into 208 467 "$1" # third line
    click 53 388           # Add
}

jobs_received() {
    find "$cups_folder/jobs" -name 'job-*.bin' | wc -l
}

rv61_start
queue_plate "Moby Dick"
queue_plate "Emma"

click 326 27 # Quit: refused while bookplates wait
wait_until "the refusal" message_box_shown
read -r main_x main_y <<<"$(frame_origin "$rv61_window")"
[[ $(frame_origin "$message_box") == "$((main_x + 10)) $((main_y + 60))" ]] ||
    fail "refusal at $(frame_origin "$message_box"), window at $main_x $main_y"
answer_box Return
rv61_running || fail "the program ended although bookplates wait"

# A stopped queue, then one that rejects jobs: each print fails and is
# reported, and the queue stays.
for refuse in "disable enable" "reject accept"; do
    read -r stop start <<<"$refuse"
    "${cupsd[@]}" "$stop" "$cups_folder" bookplates
    click 133 388     # Print
    answer_box Return # the warning
    answer_box Escape # the error report: carry on
    "${cupsd[@]}" "$start" "$cups_folder" bookplates
done
[[ $(jobs_received) == 0 ]] || fail "a job arrived although the queue refused it"

# A scheduler that takes the connection and never answers: while the print
# waits, the window takes a click and a close, and the print is reported in
# time; the close then meets the guard, as the queue is kept.
scheduler_pid=$(<"$cups_folder/cupsd.pid")
kill -STOP "$scheduler_pid"
click 133 388 # Print
answer_box Return
returned=$(now_ms)
click 136 121 # Sep: the ID is recomputed during the print
wait_until "a new ID during the print" eval '! clipboard_is hf12101a'
click 326 27      # Quit: held until the print has ended
answer_box Escape # the report: carry on
reported=$(($(now_ms) - returned))
# The program's own deadline of 14 s, which the other print tests shorten.
((reported >= 12000 && reported < 25000)) || fail "the silent scheduler was reported after $reported ms"
answer_box Return # the held close, refused: the bookplates still wait
rv61_running || fail "the program ended although bookplates wait"
kill -CONT "$scheduler_pid"
click 36 97 # Jan again
wait_clipboard hf12101a
click 326 27 # still refused: the failed prints kept the queue
answer_box Return

click 133 388 # Print
answer_box Return
job=$("${cupsd[@]}" wait-job "$cups_folder" 1)
text=$(pdftotext -layout "$job" - | tr -d '\f' | sed 's/^ *//; s/ *$//' | grep -v '^$')
expected=$(printf '%s\n' "From the library of Quorbin" "Catalog ID: LMV318-hf-12101a" "Moby Dick" \
    "From the library of Quorbin" "Catalog ID: LMV318-hf-12101a" "Emma")
[[ $text == "$expected" ]] || fail "printed text is: $text"

# The page layout, in points: every line starts 250 dots (at 600 dpi) from the
# left edge; memo line i has its top at (3 + i) line heights; the text is
# 14-point. The two bookplates are memo lines 0-2 and 5-7.
pdftotext -bbox "$job" - | awk -v lines="0 1 2 5 6 7" '
    /<word / {
        match($0, /xMin="[0-9.]+"/); x = substr($0, RSTART + 6, RLENGTH - 7)
        match($0, /yMin="[0-9.]+"/); y = substr($0, RSTART + 6, RLENGTH - 7)
        match($0, /yMax="[0-9.]+"/); bottom = substr($0, RSTART + 6, RLENGTH - 7)
        if (!(y in seen)) { seen[y] = 1; top[++count] = y; left[count] = x; height[count] = bottom - y }
    }
    function off(a, b, tolerance) { return a - b > tolerance || b - a > tolerance }
    END {
        split(lines, memoLine, " ")
        if (count != 6) { print "expected 6 printed lines, found " count; exit 1 }
        lineHeight = (top[2] - top[1]) / (memoLine[2] - memoLine[1])
        for (i = 1; i <= count; ++i) {
            if (off(left[i], 30, 0.1)) { print "line " i " starts at x " left[i]; exit 1 }
            if (off(top[i], (3 + memoLine[i]) * lineHeight, 0.5)) { print "line " i " at y " top[i]; exit 1 }
            if (height[i] < 14 || height[i] > 18) { print "line " i " is " height[i] "pt high"; exit 1 }
        }
    }' || fail "the printed page is laid out wrongly"

click 326 27 # the queue is empty now: Quit closes
rv61_wait_exit
[[ -f $(settings_file) ]] || fail "no settings file after the close"

# Ending the program from a print error ends it at once, writing nothing.
rm "$(settings_file)"
rv61_start
queue_plate "Walden"
"${cupsd[@]}" disable "$cups_folder" bookplates
click 133 388
answer_box Return
answer_box Tab Return # from "Carry on" to "End program"
rv61_wait_exit
[[ ! -e $(settings_file) ]] || fail "ending after a print error wrote the settings file"
echo "PASS"
