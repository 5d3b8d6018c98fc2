#!/usr/bin/env bash
# Builds the Debian package as scripts/build-deb.sh does, into a build folder
# of its own, and checks what a user installing it meets: lintian's verdict
# (and the verdict's rules, on planted reports), the files the package
# installs with their owners and modes, its control fields, its programs
# running from its own files, and that dpkg would install it on this system.
# Usage: package_deb.sh PROJECT_DIR BUILD_DIR VERSION APP_ID
set -euo pipefail
project=$1 build=$2 version=$3 app_id=$4
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell-checks.sh"

if ! "$project/scripts/build-deb.sh" "$build" >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "FAIL: scripts/build-deb.sh failed" >&2
    exit 1
fi
package=$(ls "$build"/rv61_*.deb)
[[ $(basename "$package") == "rv61_${version}_$(dpkg --print-architecture).deb" ]] ||
    fail "the package is named $(basename "$package")"

# An override is kept only while lintian needs it.
if grep -E '^[A-Z]: [^:]+: unused-override ' "$work/build.log"; then
    fail "lintian finds an override that is no longer needed: drop it"
fi

# The verdict's rules, held to reports planted by a stand-in for lintian.
mkdir "$work/fake"
cat >"$work/fake/lintian" <<'FAKE'
#!/bin/sh
printf '%b' "$PLANTED"
FAKE
chmod +x "$work/fake/lintian"
# verdict_is EXPECTED_STATUS REPORT
verdict_is() {
    local status=0
    PATH=$work/fake:$PATH PLANTED=$2 "$project/scripts/lintian-verdict.sh" "$package" \
        >/dev/null 2>&1 || status=$?
    ((status == $1)) || fail "verdict $status, not $1, on the report: $2"
}
verdict_is 0 ''
verdict_is 0 'I: rv61: unused-override hardening-no-fortify-functions [usr/bin/RV61] [usr/share/lintian/overrides/rv61:5]\nN: 0 hints overridden; 1 unused override\n'
verdict_is 0 'I: rv61: typo-in-manual-page binary-has-unneeded-section [usr/share/man/man1/RV61.1.gz:3]\n'
verdict_is 1 'I: rv61: hardening-no-fortify-functions [usr/bin/RV61]\n'
verdict_is 1 'I: rv61: hardening-no-bindnow [usr/bin/rv61-check]\n'
verdict_is 1 'I: rv61: binary-has-unneeded-section .comment [usr/bin/rv61-plates]\n'

# Every file and folder, with owner and mode; nothing else.
expected=$(
    cat <<LIST
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/RV61
-rwxr-xr-x root/root ./usr/bin/RV61Plates
-rwxr-xr-x root/root ./usr/bin/rv61-check
-rwxr-xr-x root/root ./usr/bin/rv61-plates
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/applications/
-rw-r--r-- root/root ./usr/share/applications/$app_id.desktop
-rw-r--r-- root/root ./usr/share/applications/$app_id.plates.desktop
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/rv61/
-rw-r--r-- root/root ./usr/share/doc/rv61/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/rv61/copyright
drwxr-xr-x root/root ./usr/share/icons/
drwxr-xr-x root/root ./usr/share/icons/hicolor/
drwxr-xr-x root/root ./usr/share/icons/hicolor/scalable/
drwxr-xr-x root/root ./usr/share/icons/hicolor/scalable/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/$app_id.svg
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/$app_id.plates.svg
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/RV61.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/RV61Plates.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/rv61-check.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/rv61-plates.1.gz
drwxr-xr-x root/root ./usr/share/metainfo/
-rw-r--r-- root/root ./usr/share/metainfo/$app_id.metainfo.xml
-rw-r--r-- root/root ./usr/share/metainfo/$app_id.plates.metainfo.xml
LIST
)
contents=$(dpkg-deb --contents "$package" | awk '{print $1, $2, $6}' | sort -k3)
if [[ $contents != "$(sort -k3 <<<"$expected")" ]]; then
    fail "the package's files differ from the expected ones:"
    diff <(sort -k3 <<<"$expected") <(cat <<<"$contents") >&2 || true
fi

# The control data.
dpkg-deb --info "$package" >"$work/info" || fail "dpkg-deb --info failed"
grep -Eq '^ +[0-9]+ bytes, +[0-9]+ lines +control' "$work/info" || fail "no control file"
grep -Eq '^ +[0-9]+ bytes, +[0-9]+ lines +md5sums' "$work/info" || fail "no md5sums"
field() {
    dpkg-deb --field "$package" "$1"
}
[[ $(field Package) == rv61 ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] ||
    fail "Architecture is '$(field Architecture)'"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer is '$(field Maintainer)'"
[[ $(field Recommends) == glabels-data ]] || fail "Recommends is '$(field Recommends)'"
depends=$(field Depends)
# Those dpkg-shlibdeps finds, and those loaded at run time that it cannot see.
for needed in libcups2 fonts-liberation2 libqt6widgets6 libqt6gui6 libqt6core6 libzip4 libacl1 libc6; do
    [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
[[ $(field Description) == "checked book IDs and bookplates for a private library"* ]] ||
    fail "Description starts '$(field Description | head -1)'"

# Its own files, as dpkg would unpack them: their sums, the menu entry's
# command, and the commands run from them.
dpkg-deb --extract "$package" "$work/root"
dpkg-deb --control "$package" "$work/control"
(cd "$work/root" && md5sum --check --quiet "$work/control/md5sums") ||
    fail "the files do not match the package's md5sums"
grep -qx 'Exec=/usr/bin/RV61' "$work/root/usr/share/applications/$app_id.desktop" ||
    fail "the menu entry does not start /usr/bin/RV61"
grep -qx 'Exec=/usr/bin/RV61Plates %F' "$work/root/usr/share/applications/$app_id.plates.desktop" ||
    fail "the plates window's menu entry does not start /usr/bin/RV61Plates %F"
for command in rv61-check rv61-plates; do
    output=$("$work/root/usr/bin/$command" --version 2>&1) || fail "$command --version failed: $output"
    [[ $output == "$command $version" ]] || fail "$command --version says '$output'"
done

# It would install here: its dependencies are met and nothing it holds is
# another package's. dpkg reads its database only, and takes no lock.
if ! dpkg --dry-run --install "$package" >"$work/dry-run" 2>&1; then
    fail "dpkg --dry-run --install failed:"
    cat "$work/dry-run" >&2
fi

finish "$(basename "$package") built, checked by lintian, holds its files and would install"
