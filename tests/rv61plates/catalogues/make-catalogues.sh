#!/bin/bash
# Makes the catalogue fixture of the rv61-plates tests from catalogue.csv
# beside this script, with LibreOffice (package libreoffice-calc-nogui), as a
# user's spreadsheet program writes it: one sheet named after the file.
# Run it after changing the source, and commit what it makes.
set -euo pipefail
cd "$(dirname "$0")"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# Comma-separated, double quotes, UTF-8, from line 1.
soffice -env:UserInstallation="file://$profile" --headless --convert-to ods \
    --infilter=CSV:44,34,76,1 --outdir . catalogue.csv
