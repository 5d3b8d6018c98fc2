#!/usr/bin/env bash
# Installs what is missing, builds RV61 and runs the whole test suite, then
# runs it again built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), then runs the fuzz targets (build-fuzz/) for a bounded time.
# The end-to-end tests start their own X server and print spooler. Every part
# runs even when an earlier one failed; the command fails if any did.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$project_dir/scripts/setup.sh"
echo "=== set-up and build: $SECONDS s"

failed=()
run_part() {
    local name=$1 started=$SECONDS
    shift
    echo "=== $name"
    "$@" || failed+=("$name")
    echo "=== $name: $((SECONDS - started)) s"
}

run_part "test suite" ctest --test-dir "$project_dir/build" --output-on-failure \
    --parallel "$(nproc)"

# The same suite with every project file instrumented. Qt and the system
# libraries are not; leaks that they keep on purpose are suppressed by library
# name in lsan.supp, never in project code. The options reach the programs
# the end-to-end tests start, through the environment.
sanitized_suite() {
    # Tests run some programs as nobody, who must read the suppressions too:
    # they go where anyone may read them, not into a project folder that may
    # be private.
    local suppressions status=0
    suppressions=$(mktemp --tmpdir rv61-lsan.XXXXXX.supp) || return
    cp "$project_dir/tests/support/lsan.supp" "$suppressions" && chmod 644 "$suppressions" &&
        cmake -S "$project_dir" -B "$project_dir/build-asan" -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRV61_SANITIZE=ON &&
        cmake --build "$project_dir/build-asan" --parallel "$(nproc)" &&
        ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
            ctest --test-dir "$project_dir/build-asan" --output-on-failure \
                --parallel "$(nproc)" || status=$?
    rm -f "$suppressions"
    return "$status"
}
run_part "test suite under AddressSanitizer and UndefinedBehaviorSanitizer" sanitized_suite

# Each fuzz target replays its seed corpus and regression inputs, then fuzzes
# for RV61_FUZZ_SECONDS (fuzz/CMakeLists.txt) on top of them.
fuzzing() {
    cmake -S "$project_dir" -B "$project_dir/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRV61_FUZZ=ON &&
        cmake --build "$project_dir/build-fuzz" --target fuzzers --parallel "$(nproc)" &&
        ctest --test-dir "$project_dir/build-fuzz" -L fuzz --output-on-failure --parallel "$(nproc)"
}
run_part "fuzz targets" fuzzing

if ((${#failed[@]})); then
    printf 'FAILED: %s\n' "${failed[@]}" >&2
    exit 1
fi
