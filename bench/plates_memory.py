#!/usr/bin/env python3
"""Peak memory of rv61-plates on a large catalogue: it should follow the
plates made, not the size of the file.

A CSV catalogue of ROWS books with distinct valid IDs (about 50 MB) is made
once. rv61-plates then takes 29 plates from its middle (--rows, to a PDF),
and every plate (--all, as a dry run and to a PDF). Each run's wall time and
peak RSS are stated, with the targets: under 100 MiB for the 29 plates and
under 200 MiB for --all. A target missed is printed, and the bench then ends
with status 1. The program runs from a copy in a folder of its own, so that
no settings file of the build folder is read.
"""

import argparse
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import time

from scan_throughput import CHECK_ALPHABET, MONTH_CODES, NAMES, WORDS

ROWS = 700_000
FEW_TARGET_MIB = 100
ALL_TARGET_MIB = 200


def distinct_id(index):
    """The index-th valid ID, with its dash; no two indexes share one."""
    index, serial = divmod(index, 26)
    index, day = divmod(index, 39)
    index, month = divmod(index, 12)
    century, year = divmod(index, 100)
    day += 1
    number = century * 100000000 + year * 1000000 + month * 10000 + day * 100 + serial
    return (f"{CHECK_ALPHABET[number % len(CHECK_ALPHABET)]}{'abcdefghij'[century]}-"
            f"{year:02}{MONTH_CODES[month]}{day:02}{chr(ord('a') + serial)}")


def make_catalogue(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(["Author", "Title", "Book ID", "Notes"])
        for i in range(rows):
            title = " ".join(WORDS[(i * k + 3) % len(WORDS)] for k in (1, 7, 11)).capitalize()
            writer.writerow([NAMES[i % len(NAMES)], title, distinct_id(i * 17 % 12_168_000),
                             f"shelf {i % 97}, row {i % 13}, bought {1950 + i % 75}, {NAMES[i * 5 % len(NAMES)]} ed."])


def run_once(program, arguments):
    start = time.monotonic()
    process = subprocess.Popen([program] + arguments, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    errors = process.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(process.pid, 0)
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"rv61-plates {' '.join(arguments)} failed:\n{errors[-2000:]}")
    return time.monotonic() - start, usage.ru_maxrss / 1024  # MiB


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the built rv61-plates")
    parser.add_argument("--rows", type=int, default=ROWS)
    arguments = parser.parse_args()
    missed = False
    with tempfile.TemporaryDirectory() as folder:
        program = os.path.join(folder, "rv61-plates")
        shutil.copy(arguments.program, program)
        catalogue = os.path.join(folder, "books.csv")
        make_catalogue(catalogue, arguments.rows)
        megabytes = os.path.getsize(catalogue) / 1e6
        pdf = os.path.join(folder, "plates.pdf")
        middle = arguments.rows // 2
        runs = [
            (f"--rows {middle}-{middle + 28} --pdf", FEW_TARGET_MIB,
             ["--rows", f"{middle}-{middle + 28}", "--pdf", pdf, catalogue]),
            ("--all --dry-run", ALL_TARGET_MIB, ["--all", "--dry-run", catalogue]),
            ("--all --pdf", ALL_TARGET_MIB, ["--all", "--pdf", pdf, catalogue]),
        ]
        print(f"rv61-plates on a {arguments.rows}-row CSV of {megabytes:.1f} MB")
        for name, target, run in runs:
            wall, peak = run_once(program, run)
            verdict = "" if peak < target else "  target missed"
            missed = missed or bool(verdict)
            print(f"  {name}: {wall:.1f} s, peak RSS {peak:.1f} MiB "
                  f"(target under {target} MiB){verdict}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
