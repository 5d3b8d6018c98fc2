#!/usr/bin/env bash
# scripts/setup.sh against each state a package can be in, as dpkg-query
# reports it (tests/scripts/fake-dpkg-query stands in for dpkg's database):
# which packages it asks apt-get to install, that every apt-get waits for the
# lock, and that it waits out apt's own locks but not other failures. apt-get,
# sudo and cmake are stand-ins too, so nothing is installed or built.
# Usage: setup_packages.sh PROJECT_DIR
set -euo pipefail
project=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell-checks.sh"

mkdir "$work/bin"
cp "$here/fake-dpkg-query" "$work/bin/dpkg-query"
# apt-get logs its arguments; while FAKE_APT_LOCKED counts above zero it is
# refused a lock as apt is, and FAKE_APT_ERROR fails it otherwise.
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG/apt-get"
locked=$(<"$FAKE_LOG/locked")
if ((locked > 0)); then
    echo $((locked - 1)) >"$FAKE_LOG/locked"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100
fi
if [[ -n ${FAKE_APT_ERROR:-} ]]; then
    echo "$FAKE_APT_ERROR" >&2
    exit 100
fi
FAKE
cat >"$work/bin/cmake" <<'FAKE'
#!/bin/sh
echo "$*" >>"$FAKE_LOG/cmake"
FAKE
cat >"$work/bin/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
chmod +x "$work/bin/"*

# run_setup STATES_TABLE [LOCKED_RUNS]: setup.sh's status, with its log in
# $work/log.
run_setup() {
    rm -rf "$work/log"
    mkdir "$work/log"
    printf '%b' "$1" >"$work/states"
    echo "${2:-0}" >"$work/log/locked"
    local status=0
    PATH=$work/bin:$PATH FAKE_LOG=$work/log FAKE_DPKG_STATES=$work/states \
        FAKE_DPKG_DEFAULT="install ok installed" \
        bash "$project/scripts/setup.sh" >"$work/log/output" 2>&1 || status=$?
    return "$status"
}

apt_calls() {
    cat "$work/log/apt-get" 2>/dev/null || true
}

lock=(-o DPkg::Lock::Timeout=600)
installs() {
    printf '%s\n' "${lock[*]} update" "${lock[*]} install -y $*"
}

# Each state of one package (xclip), every other package installed.
while read -r name want eflag status installed; do
    if ! run_setup "xclip $want $eflag $status\n"; then
        fail "$name: setup.sh failed: $(cat "$work/log/output")"
        continue
    fi
    if [[ $installed == yes ]]; then
        [[ -z $(apt_calls) ]] || fail "$name: counted as missing: $(apt_calls)"
    else
        [[ $(apt_calls) == "$(installs xclip)" ]] ||
            fail "$name: apt-get was called as: $(apt_calls)"
    fi
    [[ $(wc -l <"$work/log/cmake") == 2 ]] || fail "$name: the build did not run"
done <<'STATES'
installed              install ok installed        yes
held                   hold    ok installed        yes
triggers-pending       install ok triggers-pending yes
triggers-awaited       install ok triggers-awaited yes
half-configured        install ok half-configured  no
half-installed         install ok half-installed   no
unpacked               install ok unpacked         no
config-files           deinstall ok config-files   no
not-installed          unknown ok not-installed    no
reinstall-required     install reinstreq half-installed no
installed-reinstreq    install reinstreq installed no
STATES

# Unknown to dpkg, with others in several states: exactly the ones that do not
# count, in the list's order, in one install.
if run_setup "cmake install ok triggers-pending\nxvfb install ok half-configured\nlld install ok unpacked\nclang deinstall ok config-files\n"; then
    [[ $(apt_calls) == "$(installs lld xvfb clang)" ]] ||
        fail "several states: apt-get was called as: $(apt_calls)"
else
    fail "several states: setup.sh failed: $(cat "$work/log/output")"
fi
# A second architecture of a package installed counts.
if ! run_setup "xclip install ok installed\nxclip install ok half-configured\n"; then
    fail "two architectures: setup.sh failed: $(cat "$work/log/output")"
elif [[ -n $(apt_calls) ]]; then
    fail "an installed package with another architecture half-configured: $(apt_calls)"
fi

# A package dpkg has never heard of: the stand-in's table has no default.
printf 'xclip install ok installed\n' >"$work/states"
rm -rf "$work/log" && mkdir "$work/log" && echo 0 >"$work/log/locked"
if PATH=$work/bin:$PATH FAKE_LOG=$work/log FAKE_DPKG_STATES=$work/states FAKE_DPKG_DEFAULT='' \
    bash "$project/scripts/setup.sh" >"$work/log/output" 2>&1; then
    apt_calls | grep -q "install -y build-essential cmake ninja-build " ||
        fail "unknown packages: apt-get was called as: $(apt_calls)"
    apt_calls | grep -qw xclip && fail "unknown packages: xclip, installed, is installed again"
else
    fail "unknown packages: setup.sh failed: $(cat "$work/log/output")"
fi

# Another apt holds its lock twice: setup.sh waits and goes on.
if run_setup "xclip install ok half-configured\n" 2; then
    expected=$(printf '%s\n' "${lock[*]} update" "${lock[*]} update" "${lock[*]} update" \
        "${lock[*]} install -y xclip")
    [[ $(apt_calls) == "$expected" ]] || fail "a held lock: apt-get was called as: $(apt_calls)"
    grep -q 'waiting for it' "$work/log/output" || fail "a held lock: no word of the wait"
else
    fail "a held lock: setup.sh failed: $(cat "$work/log/output")"
fi

# Any other failure stops it at once, with apt's message, before the build.
if FAKE_APT_ERROR="E: Unable to locate package xclip" run_setup "xclip unknown ok not-installed\n"; then
    fail "a failing apt-get: setup.sh went on"
else
    [[ $(apt_calls) == "${lock[*]} update" ]] ||
        fail "a failing apt-get: apt-get was called as: $(apt_calls)"
    grep -q 'Unable to locate package xclip' "$work/log/output" ||
        fail "a failing apt-get: apt's message is not shown"
    [[ ! -e $work/log/cmake ]] || fail "a failing apt-get: the build ran"
fi

finish "setup.sh's package check in every dpkg state, and its waits for the lock"
