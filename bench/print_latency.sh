#!/usr/bin/env bash
# How long printing six bookplates takes: the real RV61 under a private Xvfb
# server with openbox, printing through a private CUPS scheduler, as the
# end-to-end print test does. Each run queues six bookplates, clicks Print and
# answers the warning box; the clock starts when the answer is sent and stops
# when the scheduler has taken the whole job into its spool (and, as a second
# figure, when the queue's printer, a listener of ours, has received it).
# Both moments are seen with inotify, since the spool file lasts only until
# the job is done. The first run also loads libcups, so it is shown apart.
# After each print of the window, lp(1) prints the same PDF through the same
# scheduler, timed from its start to the same two moments, and the medians
# of the two are compared.
#
# Usage: bench/print_latency.sh RV61_BINARY RUNS
# Prints one line per run and a summary; exits 2 when a measurement failed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
support=$here/../tests/support
source "$support/x-session.sh"
fail() {
    echo "print bench: $*" >&2
    exit 2
}
RV61_BINARY=$1
runs=$2
((runs >= 2)) || fail "at least 2 runs"
cupsd=("bash" "$support/private-cupsd.sh")

# The scheduler's own user must reach its folder, so it gets one of its own.
cups_folder=$(mktemp -d)
watcher_pid=
stop_all() {
    [[ -z $watcher_pid ]] || kill "$watcher_pid" 2>/dev/null || true
    "${cupsd[@]}" stop "$cups_folder" >/dev/null 2>&1 || true
    rm -rf "$cups_folder"
    x_session_stop
}
x_session_start
trap stop_all EXIT
CUPS_SERVER=$("${cupsd[@]}" start "$cups_folder") || fail "the private scheduler did not start"
export CUPS_SERVER CUPS_SERVERROOT="$cups_folder/client" HOME="$cups_folder"
unset LPDEST PRINTER
"${cupsd[@]}" add-queue "$cups_folder" bookplates --default || fail "no queue"

events=$e2e_folder/file-events
python3 "$here/filewatch.py" "$cups_folder/spool" "$cups_folder/jobs" >"$events" &
watcher_pid=$!
wait_until "the file watcher" grep -qx ready "$events"

# event_time FOLDER NAME: the time of the first event for the file.
event_time() {
    awk -v folder="$1" -v name="$2" '$2 == folder && $3 == name { print $1; exit }' "$events"
}
event_seen() {
    [[ -n $(event_time "$1" "$2") ]]
}
milliseconds_between() {
    awk -v from="$1" -v to="$2" 'BEGIN { printf "%.1f", (to - from) * 1000 }'
}

queue_six_plates() {
    local plate
    for plate in 1 2 3 4 5 6; do
        type_into 208 467 "Book $plate" # third line
        click 53 388                    # Add
    done
}

rv61_start
held=()
received=()
lp_held=()
lp_received=()
job=0
# wait_job START: waits for the next job in the spool and at the printer, and
# sets held_ms and received_ms from START.
wait_job() {
    local start=$1 spool_file
    job=$((job + 1))
    spool_file=$(printf 'd%05d-001' "$job")
    wait_until "job $job in the scheduler's spool" event_seen "$cups_folder/spool" "$spool_file"
    wait_until "job $job at the printer" event_seen "$cups_folder/jobs" "job-$job.bin"
    held_ms=$(milliseconds_between "${start/,/.}" "$(event_time "$cups_folder/spool" "$spool_file")")
    received_ms=$(milliseconds_between "${start/,/.}" "$(event_time "$cups_folder/jobs" "job-$job.bin")")
}
for ((run = 1; run <= runs; ++run)); do
    queue_six_plates
    click 133 388 # Print
    wait_until "the warning box" message_box_shown
    xdotool windowactivate --sync "$message_box"
    start=$EPOCHREALTIME
    xdotool key --clearmodifiers Return
    wait_job "$start"
    # The measurement counts only if the job is the six bookplates.
    plates=$(pdftotext "$cups_folder/jobs/job-$job.bin" - | grep -c '^Catalog ID: ') || true
    [[ $plates == 6 ]] || fail "job $job holds $plates bookplates, not 6"
    held+=("$held_ms")
    received+=("$received_ms")
    # The same document through lp, the same scheduler and queue.
    cp "$cups_folder/jobs/job-$job.bin" "$e2e_folder/plates.pdf"
    start=$EPOCHREALTIME
    lp -s "$e2e_folder/plates.pdf" || fail "lp failed"
    wait_job "$start"
    lp_held+=("$held_ms")
    lp_received+=("$received_ms")
    echo "  run $run: in the spool after ${held[-1]} ms (lp ${lp_held[-1]} ms), at the printer" \
        "after ${received[-1]} ms (lp ${lp_received[-1]} ms)"
done

# summary LABEL VALUE...: the first value apart, then median and range of the rest.
summary() {
    local label=$1
    shift
    printf '%s\n' "${@:2}" | sort -g | awk -v label="$label" -v first="$1" '
        { value[NR] = $1 }
        END {
            median = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
            printf "  %s: first print %.1f ms; then median %.1f ms, min-max %.1f-%.1f ms (%d runs)\n",
                label, first, median, value[1], value[NR], NR
        }'
}
# median VALUE...: of all but the first.
median() {
    printf '%s\n' "${@:2}" | sort -g | awk '{ value[NR] = $1 }
        END { printf "%.1f", NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2 }'
}
echo "Print, six bookplates, from the answer to the warning box ($runs runs):"
summary "until the scheduler holds the job" "${held[@]}"
summary "until the printer has received it" "${received[@]}"
echo "The same PDF through lp, from its start:"
summary "until the scheduler holds the job" "${lp_held[@]}"
summary "until the printer has received it" "${lp_received[@]}"
window=$(median "${received[@]}")
lp=$(median "${lp_received[@]}")
awk -v window="$window" -v lp="$lp" 'BEGIN {
    printf "  the window against lp, until the printer has it: %.1f ms against %.1f ms, %+.1f %% (target: within 5 %%)\n",
        window, lp, (window - lp) / lp * 100 }'
