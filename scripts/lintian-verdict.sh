#!/usr/bin/env bash
# lintian's verdict on a package by the project's rules: no error and no
# warning, and among the information tags neither a hardening-no-* tag nor
# binary-has-unneeded-section. Other information tags are shown and pass; so
# does the note that an override is no longer used, which names such a tag
# but is not one: the override is then dropped. Exits 1 on a failing verdict.
# Usage: lintian-verdict.sh PACKAGE
set -euo pipefail
package=$1
status=0
report=$(lintian -I --fail-on error,warning "$package") || status=$?
[[ -z $report ]] || printf '%s\n' "$report"
if ((status != 0)); then
    echo "lintian failed the package (status $status)" >&2
    exit 1
fi
# A hint's line is "LEVEL: PACKAGE[ TYPE]: TAG [CONTEXT]".
unwanted=$(grep -E '^[A-Z]: [^:]+: (hardening-no-[a-z-]+|binary-has-unneeded-section)( |$)' \
    <<<"$report" || true)
if [[ -n $unwanted ]]; then
    printf 'lintian reports what the package must not have:\n%s\n' "$unwanted" >&2
    exit 1
fi
