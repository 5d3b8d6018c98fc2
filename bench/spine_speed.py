#!/usr/bin/env python3
"""Time of 2,000 spine labels with QR codes against 2,000 bookplates with QR
codes: rv61-plates --all --code qr --pdf, with and without --spine.

The catalogue is a CSV of 2,000 books with distinct valid IDs, made as
bench/plates_memory.py makes its own. Both runs are on the default sheet
(Zweckform 3474, A4 3x8), so that they draw the same pages and codes and
differ only in what they fit and set. Each runs once unmeasured, then the
two take turns --runs times; the target is a median wall time of the spine
labels within 10 % of the bookplates'. A target missed is printed, and the
bench then ends with status 1. The program runs from a copy in a folder of
its own, so that no settings file of the build folder is read.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from plates_memory import make_catalogue

ROWS = 2000
TARGET_RATIO = 1.10


def run_once(program, arguments):
    start = time.monotonic()
    process = subprocess.run([program] + arguments, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, check=False)
    wall = time.monotonic() - start
    if process.returncode != 0:
        sys.exit(f"rv61-plates {' '.join(arguments)} failed:\n"
                 f"{process.stderr.decode(errors='replace')[-2000:]}")
    return wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the built rv61-plates")
    parser.add_argument("--runs", type=int, default=7)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        program = os.path.join(folder, "rv61-plates")
        shutil.copy(arguments.program, program)
        catalogue = os.path.join(folder, "books.csv")
        make_catalogue(catalogue, ROWS)
        pdf = os.path.join(folder, "labels.pdf")
        plates = ["--all", "--code", "qr", "--pdf", pdf, catalogue]
        spines = ["--spine"] + plates
        run_once(program, plates)
        run_once(program, spines)
        plate_times, spine_times = [], []
        for _ in range(arguments.runs):
            plate_times.append(run_once(program, plates))
            spine_times.append(run_once(program, spines))
    plate_median = statistics.median(plate_times)
    spine_median = statistics.median(spine_times)
    ratio = spine_median / plate_median
    print(f"rv61-plates --all --code qr --pdf, {ROWS} books, default sheet, "
          f"{arguments.runs} runs each, in turn")
    print(f"  bookplates: median {plate_median:.2f} s")
    print(f"  spine labels (--spine): median {spine_median:.2f} s, "
          f"{ratio:.2f} times the bookplates' (target at most {TARGET_RATIO:.2f})")
    if ratio > TARGET_RATIO:
        print("  target missed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
