#!/usr/bin/env bash
# Makes a picture of a sheet of bookplates for the README: the first page of
# rv61-plates run on the committed test catalogue, with the label outlines,
# drawn by pdftoppm (package poppler-utils). With --spine, a sheet of spine
# labels with QR codes on Avery L7651 (38.1x21.2 mm, from glabels-data).
#
#   scripts/plates-picture.sh [--spine] [FILE]
#
# FILE defaults to docs/plates.png, or docs/spine.png with --spine.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
picture=plates
sheet=(--rows 2-25 --code qr)
if [[ ${1:-} == --spine ]]; then
    shift
    picture=spine
    sheet=(--rows 2-41 --spine --code qr --labels "Avery L7651")
fi
output=$(realpath -m "${1:-$project_dir/docs/$picture.png}")

source "$project_dir/scripts/setup.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy of its own, so that no settings file of the build folder is used.
cp "$project_dir/build/rv61-plates" "$work/"
"$work/rv61-plates" "${sheet[@]}" --outline --pdf "$work/plates.pdf" \
    "$project_dir/tests/rv61plates/catalogues/catalogue.ods"
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/plates.pdf" "$work/page"
mv "$work/page.png" "$output"
echo "Wrote $output"
