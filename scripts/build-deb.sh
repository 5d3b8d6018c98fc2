#!/usr/bin/env bash
# Builds the Debian package into build-deb/ and checks it with lintian, which
# must report no error and no warning. The package installs into /usr, so the
# build is configured for that prefix: the program knows an installed copy by
# the bin folder it was built for. Needs the packages of scripts/setup.sh.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for tool in cmake cpack dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 2; }
done

build_dir=$project_dir/build-deb
cmake -S "$project_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
cmake --build "$build_dir" --parallel "$(nproc)" --target RV61 rv61-check compressed_docs
(cd "$build_dir" && cpack -G DEB)
package=$(ls "$build_dir"/rv61_*.deb)
lintian --fail-on error,warning "$package"
echo "Built and checked: $package"
