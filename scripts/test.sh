#!/usr/bin/env bash
# Installs what is missing, builds RV61 and runs the whole test suite.
# The end-to-end tests start their own X server and print spooler.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$project_dir/scripts/setup.sh"
ctest --test-dir "$project_dir/build" --output-on-failure --timeout 600
