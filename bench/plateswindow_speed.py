#!/usr/bin/env python3
"""The plates window's speed and memory against its targets.

A catalogue of 10,000 books with distinct valid IDs is made as CSV and saved
as .ods by LibreOffice (package libreoffice-calc-nogui); bench_plateswindow
then opens it, RUNS times, and the median time to a usable table is held to
1.5 s. A preview page of 3x8 plates with QR codes is drawn 25 times, its
median held to 50 ms. A CSV of 700,000 books is opened once, with
accessibility on, and the peak RSS of the whole program held to 200 MiB.
A target missed is printed, and the bench ends with status 1.

Usage: plateswindow_speed.py BENCH_PLATESWINDOW [RUNS]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

from plates_memory import make_catalogue

TABLE_TARGET_S = 1.5
PREVIEW_TARGET_MS = 50
MEMORY_TARGET_MIB = 200


def run(program, arguments):
    start = time.monotonic()
    process = subprocess.Popen([program] + arguments, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    output = process.stdout.read().decode()
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"bench_plateswindow {' '.join(arguments)} failed")
    values = output.split()
    return dict(zip(values[::2], values[1::2])), time.monotonic() - start, usage.ru_maxrss / 1024


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    missed = []
    with tempfile.TemporaryDirectory() as folder:
        csv_path = os.path.join(folder, "books.csv")
        make_catalogue(csv_path, 10_000)
        subprocess.run(["soffice", "--headless", "--norestore", "--convert-to", "ods",
                        "--outdir", folder, csv_path], check=True, capture_output=True,
                       env=dict(os.environ, HOME=folder))
        ods = os.path.join(folder, "books.ods")
        times = [float(run(program, ["table", ods])[0]["table_ms"]) / 1000 for _ in range(runs)]
        median = statistics.median(times)
        print(f"10,000-book .ods to a usable table: median {median:.2f} s "
              f"(min {min(times):.2f}, max {max(times):.2f}, {runs} runs; target {TABLE_TARGET_S} s)")
        if median > TABLE_TARGET_S:
            missed.append("table")
        pages = [float(run(program, ["preview", ods])[0]["preview_ms"]) for _ in range(3)]
        page = statistics.median(pages)
        print(f"a 3x8 preview page with QR codes: median {page:.1f} ms "
              f"(of 3 runs of 25 draws; target {PREVIEW_TARGET_MS} ms)")
        if page > PREVIEW_TARGET_MS:
            missed.append("preview")
        large = os.path.join(folder, "large.csv")
        make_catalogue(large, 700_000)
        values, seconds, peak = run(program, ["table", large])
        print(f"700,000 rows: {values['rows']} rows shown in {seconds:.1f} s, "
              f"peak RSS {peak:.0f} MiB (target {MEMORY_TARGET_MIB} MiB)")
        if peak > MEMORY_TARGET_MIB:
            missed.append("memory")
    for target in missed:
        print(f"MISSED: {target}")
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
