# Sourced by the shell tests: a work folder of the test's own, removed when
# it ends, and checks that report each failure and go on, so that one run
# tells every fault; finish ends the test.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# fail MESSAGE: a check that failed.
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# finish MESSAGE: fails the test if any check did, else passes it with MESSAGE.
finish() {
    ((failures == 0)) || exit 1
    echo "PASS: $*"
}
