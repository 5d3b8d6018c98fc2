#!/usr/bin/env bash
# Builds the Debian package into build-deb/ and checks it with lintian, which
# must report no error and no warning, and no hardening or unneeded-section
# tag among its info tags. The package installs into /usr, so the build is
# configured for that prefix: the program knows an installed copy by the bin
# folder it was built for. Needs the packages of scripts/setup.sh.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for tool in cmake cpack dpkg-buildflags dpkg-shlibdeps lintian objcopy; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 2; }
done

# The compiler and linker flags Debian builds its own packages with, every
# hardening feature on (Debian 12's default links without -z now). CMake
# reads no CPPFLAGS, so the preprocessor's (_FORTIFY_SOURCE) join the C++ flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxx_flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
linker_flags=$(dpkg-buildflags --get LDFLAGS)
programs=(RV61 rv61-check rv61-plates)

build_dir=$project_dir/build-deb
cmake -S "$project_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$linker_flags" \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
cmake --build "$build_dir" --parallel "$(nproc)" --target "${programs[@]}" compressed_docs
# The compiler's version notes: cpack's strip keeps them.
for program in "${programs[@]}"; do
    objcopy --remove-section=.comment "$build_dir/$program"
done
(cd "$build_dir" && rm -f rv61_*.deb && cpack -G DEB)
package=$(ls "$build_dir"/rv61_*.deb)
lintian --fail-on error,warning "$package"
unwanted=$(lintian -I "$package" | grep -E 'hardening-no-|binary-has-unneeded-section' || true)
if [[ -n $unwanted ]]; then
    printf 'lintian:\n%s\n' "$unwanted" >&2
    exit 1
fi
echo "Built and checked: $package"
