#!/bin/bash
# Makes the catalogue fixtures of the rv61-plates tests from their sources
# beside this script, with LibreOffice (package libreoffice-calc-nogui), as a
# user's spreadsheet program writes them: catalogue.csv becomes one sheet
# named after the file; shelves.fods is a workbook as people keep one, with a
# "Read me" sheet first, a title row above the header of its books, a second
# sheet of books with its columns in another order, and a lookup sheet.
# Run it after changing a source, and commit what it makes.
set -euo pipefail
cd "$(dirname "$0")"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
convert() {
    soffice -env:UserInstallation="file://$profile" --headless --convert-to "$@" --outdir .
}
# Comma-separated, double quotes, UTF-8, from line 1.
convert ods --infilter=CSV:44,34,76,1 catalogue.csv
convert ods shelves.fods
convert xlsx shelves.fods
