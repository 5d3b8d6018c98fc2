#!/usr/bin/env bash
# Installs what is missing, builds RV61 and runs the whole test suite; runs it
# again built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/); and runs the fuzz targets (build-fuzz/) for a fixed time.
# The end-to-end tests start their own X server and print spooler.
#
# The suites spend much of their time waiting for an X server, a print
# server or a deadline, so after the plain build the parts run side by side:
# the plain suite beside the fuzz build and the sanitized build, the fuzzers
# beside the sanitized suite, each taking the processors that the other
# leaves idle. Every part runs even when another failed; the command fails if
# any did. A line says when each part starts, and when it ends with its time
# and verdict. Each part's output is kept in build/test-logs/ and shown whole
# when the command ends, in this order; then the parts' verdicts, and the
# failed tests with the file that holds each one's output.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$project_dir/scripts/setup.sh"
echo "=== set-up and build: $SECONDS s"

jobs=$(nproc)
# Fuzzers on half the processors: the sanitized suite beside them keeps the
# rest.
fuzz_jobs=$(((jobs + 1) / 2))
work=$(mktemp -d --tmpdir rv61-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Tests run some programs as nobody, who must read the suppressions too.
chmod 755 "$work"

# What each part wrote stays after the command, for a failure to be read.
logs=$project_dir/build/test-logs
rm -rf "$logs"
mkdir -p "$logs"

names=("test suite" "fuzz build" "sanitized build"
    "test suite under AddressSanitizer and UndefinedBehaviorSanitizer" "fuzz targets")
log_names=(test-suite fuzz-build sanitized-build sanitized-suite fuzz-targets)
# The build folder of each part that runs tests.
test_folders=([0]=build [3]=build-asan [4]=build-fuzz)

source "$project_dir/scripts/test-report.sh"

# part INDEX COMMAND...: runs the part names[INDEX], keeping its output and
# status in files, since parts run in the background too.
part() {
    local index=$1 started=$SECONDS status=0
    shift
    echo "=== ${names[index]}: started at $started s"
    {
        echo "=== ${names[index]}"
        "$@" || status=$?
        echo "=== ${names[index]}: $((SECONDS - started)) s"
    } >"$logs/${log_names[index]}.log" 2>&1
    echo "$status" >"$work/$index.status"
    echo "=== ${names[index]}: $(verdict "$logs/${log_names[index]}.log" "$status")" \
        "in $((SECONDS - started)) s"
    return "$status"
}

plain_suite() {
    ctest --test-dir "$project_dir/build" --output-on-failure --parallel "$jobs"
}

# The same suite with every project file instrumented, but for the package,
# which the plain suite builds and checks once. Qt and the system
# libraries are not; leaks that they keep on purpose are suppressed by library
# name in lsan.supp, never in project code. The options reach the programs
# the end-to-end tests start, through the environment.
suppressions=$work/lsan.supp
cp "$project_dir/tests/support/lsan.supp" "$suppressions"
chmod 644 "$suppressions"
sanitized_build() {
    cmake -S "$project_dir" -B "$project_dir/build-asan" -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRV61_SANITIZE=ON &&
        cmake --build "$project_dir/build-asan" --parallel "$jobs"
}
sanitized_suite() {
    ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
        ctest --test-dir "$project_dir/build-asan" --output-on-failure --parallel "$jobs" \
        --label-exclude package
}

# Each fuzz target replays its seed corpus and regression inputs, then fuzzes
# for RV61_FUZZ_SECONDS (fuzz/CMakeLists.txt) on top of them.
fuzz_build() {
    cmake -S "$project_dir" -B "$project_dir/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRV61_FUZZ=ON &&
        cmake --build "$project_dir/build-fuzz" --target fuzzers --parallel "$jobs"
}
fuzzing() {
    ctest --test-dir "$project_dir/build-fuzz" -L fuzz --output-on-failure --parallel "$fuzz_jobs"
}

# The builds one after the other; then the sanitized suite and the fuzzers
# together.
sanitized_and_fuzzing() {
    set +m
    local fuzz_built=false
    part 1 fuzz_build && fuzz_built=true
    if part 2 sanitized_build; then
        part 3 sanitized_suite &
    fi
    if $fuzz_built; then
        part 4 fuzzing || true # its status is kept, and the suite waited for
    fi
    wait
}

# Both go into the background with process groups of their own, which end
# with the command when it is interrupted.
set -m
part 0 plain_suite &
plain=$!
sanitized_and_fuzzing &
others=$!
set +m
trap 'kill -TERM -- "-$plain" "-$others" 2>/dev/null; exit 130' INT TERM
wait

# The parts' output whole, then what passed and failed, last where it is seen.
for index in "${!names[@]}"; do
    if [[ -f $logs/${log_names[index]}.log ]]; then
        cat "$logs/${log_names[index]}.log"
    fi
done
echo "=== the parts:"
failed=()
for index in "${!names[@]}"; do
    log=$logs/${log_names[index]}.log
    if [[ ! -f $work/$index.status ]]; then
        echo "    ${names[index]}: not run, its build failed"
        failed+=("FAILED: ${names[index]}, not run: its build failed")
        continue
    fi
    status=$(<"$work/$index.status")
    echo "    ${names[index]}: $(verdict "$log" "$status") ($log)"
    ((status == 0)) && continue
    tests=""
    if [[ -n ${test_folders[index]:-} ]]; then
        tests=$(keep_test_outputs "${names[index]}" "$log" "$project_dir/${test_folders[index]}" \
            "$logs/${log_names[index]}")
    fi
    if [[ -n $tests ]]; then
        failed+=("$tests")
    else
        failed+=("FAILED: ${names[index]}, output in $log")
    fi
done
echo "=== whole command: $SECONDS s"
if ((${#failed[@]})); then
    printf '%s\n' "${failed[@]}" >&2
    exit 1
fi
