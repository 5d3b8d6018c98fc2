# shellcheck shell=bash
# What the test command says of a part that ran ctest: its verdict, and
# where each failed test's output is. Sourced by test.sh.

# failed_tests LOG: the names of the tests that ctest's summary in LOG lists
# as failed, one a line.
failed_tests() {
    sed -n '/^The following tests FAILED:/,/^[^[:space:]]/ s/^[[:space:]]*[0-9]* - \(.*\) ([^()]*)$/\1/p' "$1"
}

# verdict LOG STATUS: "passed" or "FAILED", with ctest's count and the failed
# tests' names when LOG holds ctest's summary.
verdict() {
    local summary count="" failed
    summary=$(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$1" 2>/dev/null | tail -1 || true)
    if [[ $summary =~ ^([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+)$ ]]; then
        count="${BASH_REMATCH[1]} of ${BASH_REMATCH[2]}"
    fi
    if (($2 == 0)); then
        echo "passed${count:+, ${count##* } tests}"
        return
    fi
    failed=$(failed_tests "$1" | paste -sd ' ')
    echo "FAILED${count:+, $count tests}${failed:+: $failed}"
}

# keep_test_outputs PART LOG BUILD_DIR FOLDER: each test that LOG lists as
# failed, with its part of ctest's log of the run in BUILD_DIR
# (Testing/Temporary/LastTest.log) cut out into FOLDER/NAME.log; prints a
# line for each, naming PART, the test and that file (LOG itself when the
# test has no part there).
keep_test_outputs() {
    local part=$1 log=$2 build_dir=$3 folder=$4 name file
    mkdir -p "$folder"
    while read -r name; do
        file=$folder/$name.log
        awk -v name="$name" '
            $0 ~ "^[0-9]+/[0-9]+ Testing: " && substr($0, index($0, ": ") + 2) == name { keep = 1 }
            keep { print }
            keep && index($0, "\"" name "\" time elapsed: ") == 1 { keep = 0 }
        ' "$build_dir/Testing/Temporary/LastTest.log" >"$file" 2>/dev/null || true
        [[ -s $file ]] || { rm -f "$file"; file=$log; }
        echo "FAILED: $part: $name, output in $file"
    done < <(failed_tests "$log")
}
