#!/usr/bin/env bash
# Runs one libFuzzer target as a test.
#
# Usage: run-fuzzer.sh BINARY WORK_FOLDER DICTIONARY SECONDS CORPUS_FOLDER...
#   SECONDS 0   runs every input of the corpus folders once, then stops;
#   SECONDS > 0 fuzzes that long on top of them. What the fuzzer finds goes to
#               WORK_FOLDER/corpus, made anew each run; the committed folders
#               are only read. DICTIONARY is - for none.
#
# A crash, undefined behaviour, a leak, a broken property of the target, an
# input slower than 10 s or memory past the limits fails the run; the input is
# kept in WORK_FOLDER/artifacts and the line to replay it is printed.
set -euo pipefail
(($# >= 4)) || { echo "usage: $0 BINARY WORK_FOLDER DICTIONARY SECONDS CORPUS_FOLDER..." >&2; exit 2; }
binary=$1
work=$2
dictionary=$3
seconds=$4
shift 4

folders=()
for folder in "$@"; do
    if [[ -d $folder ]]; then
        folders+=("$folder")
    fi
done

rm -rf "$work/corpus" "$work/artifacts"
mkdir -p "$work/corpus" "$work/artifacts"

# Targets may write files for every input: give them a folder of this run's
# own, in memory where /dev/shm is there, removed even after a crash.
base=/dev/shm
[[ -d $base && -w $base ]] || base=${TMPDIR:-/tmp}
TMPDIR=$(mktemp -d "$base/rv61-fuzz.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Bounded memory: a process past 1 GiB resident (the sanitizers' shadow
# included) or a single allocation past 128 MiB counts as a failure.
options=(-rss_limit_mb=1024 -malloc_limit_mb=128 -max_len=4096 -timeout=10
    -artifact_prefix="$work/artifacts/")
if [[ $dictionary != - ]]; then
    options+=(-dict="$dictionary")
fi

status=0
if ((seconds == 0)); then
    mapfile -t inputs < <(find "${folders[@]}" -type f | sort)
    if ((${#inputs[@]} == 0)); then
        echo "run-fuzzer: no inputs in ${folders[*]}" >&2
        exit 1
    fi
    "$binary" "${options[@]}" "${inputs[@]}" || status=$?
    ((status != 0)) || echo "Replayed ${#inputs[@]} inputs: no failure"
else
    "$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        "$work/corpus" "${folders[@]}" || status=$?
fi

if ((status != 0)); then
    for artifact in "$work"/artifacts/*; do
        [[ -e $artifact ]] || continue
        echo "Failing input kept: $artifact" >&2
        echo "Replay it with: $binary $artifact" >&2
    done
fi
exit "$status"
