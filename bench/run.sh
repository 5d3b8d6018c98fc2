#!/usr/bin/env bash
# The benchmark (not part of the test command). Builds the benchmark programs,
# RV61 and rv61-check into build-bench/ with the build type of the program's
# own build, starts a private Xvfb server and runs bench/measure.py on it:
# RV61's start-up against a bare Qt window (wall time and peak RSS, medians,
# spreads and ratios), then the cost of one recompute, of one day click and
# of one close's settings write (QBENCHMARK). Then bench/print_latency.sh times printing six bookplates
# through a private CUPS scheduler, and bench/scan_throughput.py the scan of
# a generated catalogue by rv61-check against grep -E, bench/plates_speed.py
# and bench/plates_memory.py the time and peak memory of rv61-plates,
# bench/spine_speed.py its spine labels against its bookplates,
# bench_labels the reading of the whole label database, and
# bench/plateswindow_speed.py the plates window's table, preview and memory.
#
# Usage: bench/run.sh [START_UP_RUNS [EVENT_RUNS [PRINT_RUNS [CATALOGUE_MB]]]]
#        (defaults 15, 10, 11 and 100)
# RV61_BENCH_BUILD names another build folder; CMake takes CXXFLAGS and
# LDFLAGS from the environment when it first configures one.
# Exit status 0 when every target is met, 1 when one is missed, 2 when a
# measurement failed.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-15}
event_runs=${2:-10}
print_runs=${3:-11}
catalogue_megabytes=${4:-100}
build=${RV61_BENCH_BUILD:-$project_dir/build-bench}

for tool in cmake Xvfb python3 openbox xdotool cupsd pdftotext grep; do
    command -v "$tool" >/dev/null || {
        echo "bench: $tool is missing; scripts/setup.sh installs it" >&2
        exit 2
    }
done

cmake -S "$project_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRV61_BENCH=ON >/dev/null
cmake --build "$build" --parallel 2 --target bench_startup_rv61 bench_startup_bare bench_events \
    bench_labels bench_plateswindow RV61 rv61-check rv61-plates

folder=$(mktemp -d)
x_server_pid=
stop() {
    if [[ -n $x_server_pid ]]; then
        kill "$x_server_pid" 2>/dev/null || true
        wait "$x_server_pid" 2>/dev/null || true
    fi
    rm -rf "$folder"
}
trap stop EXIT

# The X server picks a free display and writes its number; wait for it with a
# deadline.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" \
    </dev/null >"$folder/xvfb.log" 2>&1 &
x_server_pid=$!
deadline=$((SECONDS + 30))
until [[ -s $folder/display ]]; do
    ((SECONDS < deadline)) || { echo "bench: Xvfb did not start" >&2; cat "$folder/xvfb.log" >&2; exit 2; }
    sleep 0.05
done
export DISPLAY=":$(head -n 1 "$folder/display")"
unset WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$folder/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Every part runs; the worst status is the benchmark's.
status=0
part() {
    local part_status=0
    "$@" || part_status=$?
    ((part_status <= status)) || status=$part_status
    echo
}
part python3 "$project_dir/bench/measure.py" --runs "$runs" --event-runs "$event_runs" \
    "$build/bench/bench_startup_rv61" "$build/bench/bench_startup_bare" "$build/bench/bench_events"
# With an X server, a window manager and a scheduler of its own.
part bash "$project_dir/bench/print_latency.sh" "$build/RV61" "$print_runs"
part python3 "$project_dir/bench/scan_throughput.py" --megabytes "$catalogue_megabytes" \
    "$build/rv61-check"
part python3 "$project_dir/bench/plates_speed.py" "$build/rv61-plates"
part python3 "$project_dir/bench/plates_memory.py" "$build/rv61-plates"
part python3 "$project_dir/bench/spine_speed.py" "$build/rv61-plates"
part "$build/bench/bench_labels"
part python3 "$project_dir/bench/plateswindow_speed.py" "$build/bench/bench_plateswindow"
exit "$status"
