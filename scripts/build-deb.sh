#!/usr/bin/env bash
# Builds the Debian package into build-deb/ (or the folder given) and checks
# it with lintian (scripts/lintian-verdict.sh). The package installs into
# /usr, so the build is configured for that prefix: the program knows an
# installed copy by the bin folder it was built for. Needs the packages of
# scripts/setup.sh.
# Usage: build-deb.sh [BUILD_DIR]
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(realpath -m "${1:-$project_dir/build-deb}")
for tool in cmake cpack dpkg-buildflags dpkg-shlibdeps lintian objcopy; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 2; }
done

# The compiler and linker flags Debian builds its own packages with, every
# hardening feature on (Debian 12's default links without -z now). CMake
# reads no CPPFLAGS, so the preprocessor's (_FORTIFY_SOURCE) join the C++ flags.
# Asked in the project folder, as a package build asks in its source tree:
# the flags map that folder's name away, wherever the script was started.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cd "$project_dir"
cxx_flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
linker_flags=$(dpkg-buildflags --get LDFLAGS)
programs=(RV61 rv61-check rv61-plates RV61Plates)

# New build folders use Ninja; a folder made with another generator keeps it.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
cmake -S "$project_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$linker_flags" \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
cmake --build "$build_dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    --target "${programs[@]}" compressed_docs
# The compiler's version notes: cpack's strip keeps them.
for program in "${programs[@]}"; do
    objcopy --remove-section=.comment "$build_dir/$program"
done
(cd "$build_dir" && rm -f rv61_*.deb && cpack -G DEB)
package=$(ls "$build_dir"/rv61_*.deb)
"$project_dir/scripts/lintian-verdict.sh" "$package"
echo "Built and checked: $package"
