#!/bin/bash
# Makes the spreadsheet fixtures of tst_rv61check from their sources beside
# this script, with LibreOffice (package libreoffice-calc-nogui), as a user's
# spreadsheet program writes them: catalogue.csv becomes one sheet named
# after the file; library.fods holds several sheets, one with a blank in its
# name, one empty, and a number-formatted cell. Run it after changing a
# source, and commit what it makes.
set -euo pipefail
cd "$(dirname "$0")"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
convert() {
    soffice -env:UserInstallation="file://$profile" --headless --convert-to "$@" --outdir .
}
# Comma-separated, double quotes, UTF-8, from line 1.
convert ods --infilter=CSV:44,34,76,1 catalogue.csv
convert xlsx --infilter=CSV:44,34,76,1 catalogue.csv
convert ods library.fods
convert xlsx library.fods
