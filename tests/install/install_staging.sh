#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) and checks what a desktop
# and a package need: every file in its place, the desktop entry, the AppStream
# data and the man pages passed by their own validators without a message, the
# man pages compressed without a name or time stamp, and an Exec= line that
# holds the install prefix, including one given only at install time.
# Usage: install_staging.sh CMAKE BUILD_DIR PREFIX BINDIR APP_ID VERSION
set -euo pipefail
cmake=$1 build=$2 prefix=$3 bindir=$4 app_id=$5 version=$6
plates_id=$app_id.plates
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell-checks.sh"
stage=$work

# install_into DESTDIR [cmake --install options]: a quiet install.
install_into() {
    local destdir=$1
    shift
    DESTDIR=$destdir "$cmake" --install "$build" "$@" >"$stage/install.log" ||
        { cat "$stage/install.log" >&2; exit 1; }
}

# desktop_key FILE KEY: the value of KEY in a desktop entry.
desktop_key() {
    sed -n "s/^$2=//p" "$1"
}

# check_desktop_entry FILE EXPECTED_EXEC [WM_CLASS ICON]
check_desktop_entry() {
    local entry=$1 wm_class=${3:-RV61} icon=${4:-$app_id} output
    [[ -f $entry ]] || { fail "no desktop entry $entry"; return; }
    output=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed on $entry"
    [[ -z $output ]] || fail "desktop-file-validate on $entry said: $output"
    [[ $(desktop_key "$entry" Exec) == "$2" ]] ||
        fail "Exec is '$(desktop_key "$entry" Exec)', not '$2'"
    [[ $(desktop_key "$entry" StartupWMClass) == "$wm_class" ]] ||
        fail "StartupWMClass of $entry is not $wm_class"
    [[ $(desktop_key "$entry" Icon) == "$icon" ]] || fail "Icon of $entry is not $icon"
}

# check_metainfo FILE ID: validated without a message, with its id and release.
check_metainfo() {
    local metainfo=$1 id=$2 output
    output=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
        fail "appstreamcli validate failed on $metainfo: $output"
    [[ $(wc -l <<<"$output") == 1 && $output == *"Validation was successful."* ]] ||
        fail "appstreamcli validate on $metainfo said: $output"
    grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "$metainfo has no release $version"
}

# The plates window is offered by "Open with" for every catalogue format it reads.
check_mime_types() {
    local types
    types=$(desktop_key "$1" MimeType)
    for type in text/csv text/tab-separated-values application/vnd.oasis.opendocument.spreadsheet \
        application/vnd.oasis.opendocument.spreadsheet-flat-xml \
        application/vnd.openxmlformats-officedocument.spreadsheetml.sheet; do
        [[ ";$types" == *";$type;"* ]] || fail "$1 does not offer to open $type"
    done
}

# A gzip member with no file name (flag 8) and a zero time stamp.
stamped_without_name() {
    local header
    header=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [[ ${header:0:4} == 1f8b && $((0x${header:6:2} & 8)) == 0 && ${header:8:8} == 00000000 ]]
}

install_into "$stage/default"
root=$stage/default$prefix
for file in "$bindir/RV61" "$bindir/rv61-check" "$bindir/rv61-plates" "$bindir/RV61Plates"; do
    [[ -x $stage/default$file ]] || fail "no program at $file"
done
for file in \
    "share/applications/$app_id.desktop" \
    "share/icons/hicolor/scalable/apps/$app_id.svg" \
    "share/metainfo/$app_id.metainfo.xml" \
    share/man/man1/RV61.1.gz share/man/man1/rv61-check.1.gz share/man/man1/rv61-plates.1.gz \
    share/man/man1/RV61Plates.1.gz "share/applications/$plates_id.desktop" \
    "share/icons/hicolor/scalable/apps/$plates_id.svg" "share/metainfo/$plates_id.metainfo.xml" \
    share/doc/rv61/copyright share/doc/rv61/changelog.gz; do
    [[ -f $root/$file ]] || fail "no file $prefix/$file"
done

check_desktop_entry "$root/share/applications/$app_id.desktop" "$bindir/RV61"
plates_entry=$root/share/applications/$plates_id.desktop
check_desktop_entry "$plates_entry" "$bindir/RV61Plates %F" RV61Plates "$plates_id"
check_mime_types "$plates_entry"

check_metainfo "$root/share/metainfo/$app_id.metainfo.xml" "$app_id"
check_metainfo "$root/share/metainfo/$plates_id.metainfo.xml" "$plates_id"
for icon in "$app_id" "$plates_id"; do
    python3 -c 'import sys, xml.dom.minidom as d; d.parse(sys.argv[1])' \
        "$root/share/icons/hicolor/scalable/apps/$icon.svg" || fail "the icon $icon is not well-formed SVG"
done

for page in RV61 rv61-check rv61-plates RV61Plates; do
    gz=$root/share/man/man1/$page.1.gz
    [[ -f $gz ]] || continue
    stamped_without_name "$gz" || fail "$page.1.gz carries a name or time stamp"
    [[ $(gzip -dc "$gz" | gzip -9n | cmp - "$gz" && echo same) == same ]] ||
        fail "$page.1.gz is not compressed with gzip -9n"
    # Narrow terminals too: every line must break cleanly.
    for width in 50 60 80; do
        output=$(MANWIDTH=$width man --warnings -l "$gz" 2>&1 >"$stage/$page.txt") ||
            fail "man could not render $page.1.gz at width $width"
        [[ -z $output ]] || fail "man --warnings on $page.1.gz at width $width said: $output"
    done
    grep -q "RV61 $version" "$stage/$page.txt" || fail "$page(1) does not name version $version"
done
grep -q "$bindir" "$stage/RV61.txt" || fail "RV61(1) does not name the bin folder $bindir"
stamped_without_name "$root/share/doc/rv61/changelog.gz" ||
    fail "changelog.gz carries a name or time stamp"

# A prefix given only at install time, with a blank in it, reaches Exec=,
# quoted as the desktop entry rules ask.
other_prefix="/opt/rv61 test"
install_into "$stage/other" --prefix "$other_prefix"
check_desktop_entry "$stage/other$other_prefix/share/applications/$app_id.desktop" \
    "\"$other_prefix/bin/RV61\""
check_desktop_entry "$stage/other$other_prefix/share/applications/$plates_id.desktop" \
    "\"$other_prefix/bin/RV61Plates\" %F" RV61Plates "$plates_id"

finish "installed into $prefix and $other_prefix, both validated"
