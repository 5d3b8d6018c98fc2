#!/usr/bin/env python3
"""Measures RV61's start-up against a bare Qt window, and the cost of one
recompute and of one user event. Run by bench/run.sh, which builds the
programs and provides the X server (DISPLAY).

Start-up: each program is started RUNS times, alternating which goes first in
each round, after one unmeasured start of each (so that both find the same
warm caches). A start is timed from just before the process is made until its
probe says, on standard output, that the X server has the first frame of the
fully started window; the probe then ends the process at once, and the
peak resident set size is the kernel's figure for the whole process.

Event cost: the QBENCHMARK program is run EVENT_RUNS times; each run gives
the mean time of one iteration, and the figures are the median and spread of
those means. The settings write of one close (six rewrites of the file, each
synced to disk) is measured the same way; it has no target, being bound by
the disk.
"""

import argparse
import os
import re
import select
import statistics
import subprocess
import sys
import tempfile
import time

SETTINGS = (
    b"[WindowPosnEtc]\r\nLeft=20\r\nTop=20\r\nWidth=590\r\nHeight=515\r\n\r\n"
    b"[BookPlate]\r\nFirstLine=From the library of Quorbin\r\n"
    b"PrefixSecondLine=Catalog ID: LMV318-\r\n"
)
START_DEADLINE_S = 30


class Failure(Exception):
    pass


def start_once(binary, env):
    """Seconds from process creation to the first painted frame, and the peak
    resident set size in KiB."""
    with tempfile.TemporaryFile() as errors:
        began = time.perf_counter()
        process = subprocess.Popen([binary], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=errors, env=env)
        deadline = began + START_DEADLINE_S
        line = b""
        while not line.endswith(b"\n"):
            left = deadline - time.perf_counter()
            ready, _, _ = select.select([process.stdout], [], [], max(left, 0))
            if not ready:
                process.kill()
                process.wait()
                raise Failure(f"{binary}: no first frame within {START_DEADLINE_S} s")
            chunk = os.read(process.stdout.fileno(), 64)
            if not chunk:
                break
            line += chunk
        painted = time.perf_counter()
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        process.stdout.close()
        if line != b"first-frame\n" or process.returncode != 0:
            errors.seek(0)
            raise Failure(f"{binary}: said {line!r}, ended with {process.returncode}: "
                          f"{errors.read().decode(errors='replace')}")
    return painted - began, usage.ru_maxrss


def summary(values, unit, scale):
    quartiles = statistics.quantiles(values, n=4)
    return (f"median {statistics.median(values) * scale:8.2f} {unit}   "
            f"min-max {min(values) * scale:.2f}-{max(values) * scale:.2f}   "
            f"IQR {quartiles[0] * scale:.2f}-{quartiles[2] * scale:.2f}")


def verdict(ratio, target):
    return "met" if ratio <= target else "MISSED"


def measure_startup(rv61, bare, runs):
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    settings = os.path.join(os.path.dirname(rv61), "RV61ini.txt")
    with open(settings, "wb") as file:
        file.write(SETTINGS)

    programs = {"RV61": rv61, "bare": bare}
    times = {name: [] for name in programs}
    rss = {name: [] for name in programs}
    for name, binary in programs.items():
        start_once(binary, env)
    for round_ in range(runs):
        order = ["RV61", "bare"] if round_ % 2 == 0 else ["bare", "RV61"]
        for name in order:
            seconds, kib = start_once(programs[name], env)
            times[name].append(seconds)
            rss[name].append(kib)

    with open(settings, "rb") as file:
        if file.read() != SETTINGS:
            raise Failure("the settings file changed during the start-up runs")

    print(f"Start-up to the first painted frame, {runs} runs each, alternating:")
    for name in programs:
        print(f"  {name:5} wall {summary(times[name], 'ms', 1000)}")
    for name in programs:
        print(f"  {name:5} RSS  {summary(rss[name], 'MiB', 1 / 1024)}")
    time_ratio = statistics.median(times["RV61"]) / statistics.median(times["bare"])
    rss_ratio = statistics.median(rss["RV61"]) / statistics.median(rss["bare"])
    print(f"  ratio RV61/bare of the medians: wall {time_ratio:.3f} "
          f"(target 1.2: {verdict(time_ratio, 1.2)}), "
          f"peak RSS {rss_ratio:.3f} (target 1.15: {verdict(rss_ratio, 1.15)})")
    return time_ratio <= 1.2 and rss_ratio <= 1.15


def measure_events(events, runs):
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    pattern = re.compile(r"RESULT : EventCostBench::(\w+)\(\):\s*\n\s*([0-9.e+-]+) msecs per iteration")
    results = {}
    for _ in range(runs):
        done = subprocess.run([events], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                              timeout=300, check=False)
        output = done.stdout.decode(errors="replace")
        if done.returncode != 0:
            raise Failure(f"{events} failed:\n{output}{done.stderr.decode(errors='replace')}")
        for name, msecs in pattern.findall(output):
            results.setdefault(name, []).append(float(msecs))
    if set(results) != {"recompute", "dayClick", "settingsClose"}:
        raise Failure(f"{events}: no QBENCHMARK result for each benchmark: {sorted(results)}")

    print(f"Event cost (QBENCHMARK, wall time, mean per iteration), {runs} runs:")
    print(f"  one recompute                   {summary(results['recompute'], 'us', 1000)}")
    print(f"  one day click to the clipboard  {summary(results['dayClick'], 'us', 1000)}")
    print(f"  one close's settings write      {summary(results['settingsClose'], 'us', 1000)}")
    click_ms = statistics.median(results["dayClick"])
    print(f"  day click median {click_ms * 1000:.1f} us against 1 ms: "
          f"{'met' if click_ms < 1 else 'MISSED'}")
    return click_ms < 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--event-runs", type=int, default=10)
    parser.add_argument("rv61")
    parser.add_argument("bare")
    parser.add_argument("events")
    arguments = parser.parse_args()
    if arguments.runs < 10 or arguments.event_runs < 2:
        parser.error("at least 10 start-up runs and 2 event runs")
    try:
        startup_met = measure_startup(arguments.rv61, arguments.bare, arguments.runs)
        events_met = measure_events(arguments.events, arguments.event_runs)
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"benchmark failed: {failure}", file=sys.stderr)
        return 2
    if startup_met and events_met:
        print("All targets met.")
        return 0
    print("A target was missed.")
    return 1


if __name__ == "__main__":
    sys.exit(main())
