#!/usr/bin/env python3
"""Throughput of rv61-check --scan on a large generated catalogue, against
grep -E with an ID pattern and against wc -l (the cost of reading the file)
on the same file, in the same run, all in the C locale.

The catalogue is CSV: one book a line with its ID (with the dash), title,
author, year and shelf, and in every tenth line a note that names another
book's ID without the dash. One ID in a hundred has a wrong check
character. Every ID in it has the shape of a valid one, so the pattern
matches each. rv61-check runs twice: reporting every ID, and with -q only the
bad ones. The output of each program's first run is counted, and a count that
is not the number of IDs written (of bad ones, for -q) fails the benchmark.

Both programs write to a file (grep stops at the first match when it writes
to /dev/null). After one unmeasured run of each, which also reads the file
into the page cache, they run in turn, the order reversed every other
round. Throughput is the catalogue's size in MB (10^6 bytes) over the wall
time, and over the CPU time (user and system) of the process, which a busy
machine disturbs less. The targets, by median CPU time: rv61-check -q --scan
at most 15 times wc -l and no slower than grep; rv61-check --scan no slower
than grep. A target missed is printed, and the bench then ends with status 1.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

CHECK_ALPHABET = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ"
MONTH_CODES = "123456789abc"
# The shape of an ID: check character, century letter, optional dash, year,
# month code, day and serial letter.
ID_PATTERN = "[a-zA-Z][a-j]-?[0-9]{2}[1-9a-c][0-3][0-9][a-z]"
WORDS = tuple(("river moon garden letters winter house journey silent night ancient city sea "
               "history of the a an stars glass mountain road small").split())
NAMES = "Adler Brandt Castel Dorn Ellis Fenwick Grau Holm Ivers Jansen Keller Lund".split()


class Failure(Exception):
    pass


def book_id(rng, with_dash, wrong_check):
    century, year, month = rng.randrange(10), rng.randrange(100), rng.randrange(12)
    day, serial = rng.randrange(1, 40), rng.randrange(26)
    number = century * 100000000 + year * 1000000 + month * 10000 + day * 100 + serial
    check = number % len(CHECK_ALPHABET)
    if wrong_check:
        check = (check + rng.randrange(1, len(CHECK_ALPHABET))) % len(CHECK_ALPHABET)
    return (f"{CHECK_ALPHABET[check]}{'abcdefghij'[century]}{'-' if with_dash else ''}"
            f"{year:02}{MONTH_CODES[month]}{day:02}{chr(ord('a') + serial)}")


def write_catalogue(path, megabytes):
    """Writes the catalogue; returns the number of IDs and of bad ones in it."""
    rng = random.Random(61)
    ids = bad = 0
    size = megabytes * 1000 * 1000
    with open(path, "w", encoding="ascii", newline="\n") as file:
        file.write("id,title,author,year,shelf,note\n")
        written = 0
        lines = []
        while written < size:
            wrong = rng.randrange(100) == 0
            line = (f"{book_id(rng, True, wrong)},"
                    f"{' '.join(rng.choices(WORDS, k=rng.randrange(2, 6))).capitalize()},"
                    f"{rng.choice(NAMES)},{rng.randrange(1500, 2025)},shelf {rng.randrange(1, 40)},")
            ids += 1
            bad += wrong
            if rng.randrange(10) == 0:
                line += f"sequel of {book_id(rng, False, False)}"
                ids += 1
            line += "\n"
            written += len(line)
            lines.append(line)
            if len(lines) == 10000:
                file.write("".join(lines))
                lines.clear()
        file.write("".join(lines))
    return ids, bad


def write_words(path, megabytes):
    """Prose with IDs among the words; returns the number of IDs and of bad ones."""
    rng = random.Random(36)
    ids = bad = 0
    size = megabytes * 1000 * 1000
    with open(path, "w", encoding="ascii", newline="\n") as file:
        written = 0
        lines = []
        while written < size:
            words = []
            for _ in range(rng.randrange(6, 16)):
                if rng.randrange(40) == 0:
                    wrong = rng.randrange(100) == 0
                    words.append(book_id(rng, rng.randrange(2) == 0, wrong))
                    ids += 1
                    bad += wrong
                else:
                    words.append(rng.choice(WORDS + tuple(NAMES)))
            line = " ".join(words) + "\n"
            written += len(line)
            lines.append(line)
            if len(lines) == 10000:
                file.write("".join(lines))
                lines.clear()
        file.write("".join(lines))
    return ids, bad


def write_spreadsheets(folder, rows):
    """A catalogue of that many rows as .ods and .xlsx, made by LibreOffice
    from CSV; returns their paths, the number of IDs and of bad ones."""
    source = os.path.join(folder, "rows.csv")
    rng = random.Random(19)
    ids = bad = 0
    with open(source, "w", encoding="ascii", newline="\n") as file:
        file.write("id,title,author,year,bookplate\n")
        for _ in range(rows):
            wrong = rng.randrange(100) == 0
            book = book_id(rng, True, wrong)
            file.write(f"{book},{' '.join(rng.choices(WORDS, k=3)).capitalize()},"
                       f"{rng.choice(NAMES)},{rng.randrange(1500, 2025)},"
                       f"Catalog ID: LMV318-{book}\n")
            ids += 2
            bad += 2 * wrong
    profile = os.path.join(folder, "office-profile")
    paths = []
    for extension in ("ods", "xlsx"):
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                        "--convert-to", extension, "--infilter=CSV:44,34,76,1", "--outdir",
                        folder, source], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        paths.append(os.path.join(folder, f"rows.{extension}"))
    return paths, ids, bad


def bench_spreadsheets(folder, rv61_check, rows, runs, env):
    """Median CPU time and the largest peak RSS of rv61-check -q --scan on
    each spreadsheet; a failed run raises Failure."""
    paths, ids, bad = write_spreadsheets(folder, rows)
    print(f"Scan of {rows} rows as spreadsheets ({ids} IDs, {bad} of them bad), {runs} runs each:")
    for path in paths:
        cpu, rss = [], []
        for _ in range(runs):
            wall, seconds, returned, errors, peak = timed([rv61_check, "-q", "--scan", path],
                                                         os.path.join(folder, "output"), env,
                                                         with_peak=True)
            if returned != 1:
                raise Failure(f"rv61-check on {path} ended with {returned}, not 1: {errors}")
            reported = count_lines(os.path.join(folder, "output"), [b": bad: "])
            if reported != bad:
                raise Failure(f"rv61-check on {path} reported {reported} bad IDs, not {bad}")
            cpu.append(seconds)
            rss.append(peak)
        print(f"  {os.path.basename(path):10} {os.path.getsize(path) / 1e6:5.1f} MB  "
              f"CPU median {statistics.median(cpu):.2f} s  min-max {min(cpu):.2f}-{max(cpu):.2f}  "
              f"peak RSS {max(rss) / 1024:.0f} MiB")


def timed(command, output_path, env, with_peak=False):
    """Wall and CPU seconds of one run, with its standard output in a file;
    with_peak adds the peak RSS in KiB."""
    with open(output_path, "wb") as output:
        began = time.perf_counter()
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=subprocess.PIPE, env=env)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - began
        process.returncode = os.waitstatus_to_exitcode(status)
        errors = process.stderr.read().decode(errors="replace")
        process.stderr.close()
    figures = (wall, usage.ru_utime + usage.ru_stime, process.returncode, errors)
    return figures + (usage.ru_maxrss,) if with_peak else figures


def count_lines(path, needles):
    with open(path, "rb") as file:
        return sum(1 for line in file if any(needle in line for needle in needles))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--mix", choices=("catalogue", "words"), default="catalogue",
                        help="a CSV catalogue, or prose with IDs among the words")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--spreadsheet-rows", type=int, default=100000,
                        help="rows of the .ods and .xlsx case; 0 leaves it out")
    parser.add_argument("rv61_check")
    arguments = parser.parse_args()
    if arguments.runs < 2 or arguments.megabytes < 1:
        parser.error("at least 2 runs and 1 MB")

    with tempfile.TemporaryDirectory() as folder:
        catalogue = os.path.join(folder, "catalogue.csv")
        write = write_words if arguments.mix == "words" else write_catalogue
        ids, bad = write(catalogue, arguments.megabytes)
        megabytes = os.path.getsize(catalogue) / 1e6
        env = dict(os.environ, LC_ALL="C")
        env.pop("LANGUAGE", None)
        # Each program with the status it ends with and how many of its
        # output lines carry an ID: one for every ID, or for every bad one.
        every_id = [b": good: ", b": bad: "]
        programs = {
            "rv61-check --scan": ([arguments.rv61_check, "--scan", catalogue], 1, every_id, ids),
            "rv61-check -q --scan": ([arguments.rv61_check, "-q", "--scan", catalogue], 1,
                                     [b": bad: "], bad),
            "grep -E -o -w": (["grep", "-E", "-o", "-w", ID_PATTERN, catalogue], 0, [b"\n"],
                              ids),
            "wc -l": (["wc", "-l", catalogue], 0, [b"\n"], 1),
        }
        figures = {name: ([], []) for name in programs}
        try:
            for round_ in range(arguments.runs + 1):
                order = list(programs) if round_ % 2 == 0 else list(reversed(programs))
                for name in order:
                    command, status, needles, expected = programs[name]
                    output = os.path.join(folder, "output")
                    wall, cpu, returned, errors = timed(command, output, env)
                    if returned != status:
                        raise Failure(f"{name} ended with {returned}, not {status}: {errors}")
                    if round_ == 0:
                        reported = count_lines(output, needles)
                        if reported != expected:
                            raise Failure(f"{name} reported {reported} IDs, not {expected}")
                    else:
                        figures[name][0].append(megabytes / wall)
                        figures[name][1].append(megabytes / cpu)
            if arguments.spreadsheet_rows > 0:
                bench_spreadsheets(folder, arguments.rv61_check, arguments.spreadsheet_rows,
                                   max(3, arguments.runs // 3), env)
        except Failure as failure:
            print(f"scan bench failed: {failure}", file=sys.stderr)
            return 2

    print(f"Scan of a {megabytes:.0f} MB catalogue ({ids} IDs, {bad} of them bad), "
          f"{arguments.runs} runs each, in turn, MB/s:")
    for name, (wall, cpu) in figures.items():
        print(f"  {name:20} wall median {statistics.median(wall):7.1f}  "
              f"min-max {min(wall):.1f}-{max(wall):.1f}   CPU median {statistics.median(cpu):7.1f}  "
              f"min-max {min(cpu):.1f}-{max(cpu):.1f}")
    cpu = {name: megabytes / statistics.median(figures[name][1]) for name in figures}
    print("Median CPU seconds: " + ", ".join(f"{name} {seconds:.3f}" for name, seconds in cpu.items()))
    quiet_to_wc = cpu["rv61-check -q --scan"] / cpu["wc -l"]
    print(f"  rv61-check -q --scan takes {quiet_to_wc:.1f} x the CPU time of wc -l (target: at most 15)")
    for name in ("rv61-check -q --scan", "rv61-check --scan"):
        print(f"  {name} takes {cpu[name] / cpu['grep -E -o -w']:.2f} x the CPU time of grep "
              f"(target: at most 1)")
    missed = quiet_to_wc > 15 or any(cpu[name] > cpu["grep -E -o -w"]
                                     for name in ("rv61-check -q --scan", "rv61-check --scan"))
    if missed:
        print("scan bench: a target was missed", file=sys.stderr)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
