#!/usr/bin/env bash
# What the test command says of a ctest run (scripts/test-report.sh), held to
# a real ctest run of a small project of this test's own: tests that pass,
# fail and time out, with names that are the start of one another's.
# Usage: test_report.sh PROJECT_DIR CMAKE CTEST
set -euo pipefail
project=$1 cmake=$2 ctest=$3
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell-checks.sh"

source "$project/scripts/test-report.sh"

mkdir "$work/source"
cat >"$work/source/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(report NONE)
enable_testing()
add_test(NAME fine COMMAND sh -c "echo output of fine")
add_test(NAME broken COMMAND sh -c "echo output of broken; exit 3")
add_test(NAME broken_too COMMAND sh -c "echo output of broken_too; exit 1")
add_test(NAME hangs COMMAND sh -c "echo output of hangs; exec sleep 60")
set_tests_properties(hangs PROPERTIES TIMEOUT 1)
CMAKE
"$cmake" -S "$work/source" -B "$work/build" >/dev/null
status=0
"$ctest" --test-dir "$work/build" --output-on-failure --parallel 4 >"$work/part.log" 2>&1 ||
    status=$?
((status != 0)) || fail "the planted failures did not fail ctest"

[[ $(failed_tests "$work/part.log" | sort | paste -sd ' ') == "broken broken_too hangs" ]] ||
    fail "failed tests: $(failed_tests "$work/part.log" | paste -sd ' ')"
[[ $(verdict "$work/part.log" "$status") == "FAILED, 3 of 4 tests: "* ]] ||
    fail "verdict: $(verdict "$work/part.log" "$status")"

report=$(keep_test_outputs "the part" "$work/part.log" "$work/build" "$work/outputs")
for name in broken broken_too hangs; do
    grep -qx "FAILED: the part: $name, output in $work/outputs/$name.log" <<<"$report" ||
        fail "no line for $name in: $report"
    file=$work/outputs/$name.log
    grep -qx "output of $name" "$file" || fail "$name.log lacks its output: $(cat "$file")"
    [[ $(grep -c '^output of' "$file") == 1 ]] || fail "$name.log holds others' output too"
done
[[ $(wc -l <<<"$report") == 3 ]] || fail "the report has other lines: $report"

# A test that ctest's log does not hold is pointed to the part's log.
rm "$work/build/Testing/Temporary/LastTest.log"
report=$(keep_test_outputs "the part" "$work/part.log" "$work/build" "$work/elsewhere")
grep -qx "FAILED: the part: broken, output in $work/part.log" <<<"$report" ||
    fail "without ctest's log, the part's log is not named: $report"

# A run that passed, and a build's log, which holds no summary.
"$ctest" --test-dir "$work/build" -R '^fine$' >"$work/passed.log" 2>&1 || fail "fine failed"
[[ $(verdict "$work/passed.log" 0) == "passed, 1 tests" ]] ||
    fail "passing verdict: $(verdict "$work/passed.log" 0)"
echo "ninja: build stopped: subcommand failed." >"$work/build.log"
[[ $(verdict "$work/build.log" 1) == FAILED ]] || fail "build verdict: $(verdict "$work/build.log" 1)"
[[ $(verdict "$work/build.log" 0) == passed ]] || fail "build verdict: $(verdict "$work/build.log" 0)"

finish "the test command's verdicts and failed tests' outputs"
