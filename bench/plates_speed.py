#!/usr/bin/env python3
"""Time of rv61-plates --all --code qr --pdf on a 2,000-row .ods catalogue on
the default sheet (3474, A4 3x8), wall time and peak RSS.

The catalogue is made once by soffice (package libreoffice-calc-nogui) from a
CSV of the books of the committed test catalogue, repeated to 2,000 rows, each
with an ID of its own (an ID on several rows gets no plate), so that it is a
spreadsheet as a user's program writes it. --labels names another sheet
(3x7:70x42.3mm:paper=a4, say, as the side-by-side figures of bench/README.md). The program runs
once unmeasured, then --runs times; the median wall time is compared with the
target of 5 s, and the largest peak RSS of the runs is stated. A target
missed is printed, and the bench then ends with status 1. The program runs
from a copy in a folder of its own, so that no settings file of the build
folder is read.
"""

import argparse
import csv
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROWS = 2000
TARGET_SECONDS = 5.0
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "tests", "rv61plates", "catalogues", "catalogue.csv")
CHECK_ALPHABET = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ"


def distinct_id(number):
    """The number-th valid ID of the 2020s, in the order of the check table."""
    serial, number = number % 26, number // 26
    day, number = number % 39 + 1, number // 39
    month, year = number % 12, 20 + number // 12
    check = (5 * 100000000 + year * 1000000 + month * 10000 + day * 100 + serial) % len(
        CHECK_ALPHABET)
    return (f"{CHECK_ALPHABET[check]}f-{year:02}{'123456789abc'[month]}{day:02}"
            f"{chr(ord('a') + serial)}")


def make_catalogue(folder):
    with open(SOURCE, newline="", encoding="utf-8") as source:
        rows = list(csv.reader(source))
    header, books = rows[0], [row for row in rows[1:41] if row[2]]
    id_column = header.index("Book ID")
    path = os.path.join(folder, "books.csv")
    with open(path, "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(header)
        for i in range(ROWS):
            book = list(books[i % len(books)])
            book[id_column] = distinct_id(i)
            writer.writerow(book)
    profile = os.path.join(folder, "profile")
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                    "--convert-to", "ods", "--infilter=CSV:44,34,76,1", "--outdir", folder, path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.join(folder, "books.ods")


def run_once(program, catalogue, pdf, labels):
    start = time.monotonic()
    sheet = ["--labels", labels] if labels else []
    process = subprocess.Popen([program, "--all", "--code", "qr", *sheet, "--pdf", pdf, catalogue],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"rv61-plates failed:\n{error}")
    return wall, usage.ru_maxrss  # KiB on Linux


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the built rv61-plates")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--labels", help="the sheet, as --labels takes it; the default sheet else")
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        program = os.path.join(folder, "rv61-plates")
        shutil.copy(arguments.program, program)
        catalogue = make_catalogue(folder)
        pdf = os.path.join(folder, "plates.pdf")
        run_once(program, catalogue, pdf, arguments.labels)
        results = [run_once(program, catalogue, pdf, arguments.labels)
                   for _ in range(arguments.runs)]
    median = statistics.median(wall for wall, _ in results)
    peak = max(rss for _, rss in results)
    print(f"rv61-plates --all --code qr --pdf, {ROWS}-row .ods, "
          f"{arguments.labels or 'default sheet'}, "
          f"{arguments.runs} runs")
    print(f"  wall time: median {median:.2f} s (target under {TARGET_SECONDS:.0f} s)")
    print(f"  peak RSS: {peak / 1024:.1f} MiB")
    if median >= TARGET_SECONDS:
        print("  target missed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
