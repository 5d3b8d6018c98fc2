#!/usr/bin/env python3
"""Reports, as they happen, the files that are completed in some folders:
one line "SECONDS FOLDER NAME" for each file renamed into a folder or closed
after writing, SECONDS being the wall clock (seconds since the epoch, as
bash's EPOCHREALTIME) when the event was read. Prints "ready" once it
watches. Used by bench/print_latency.sh to see when the private scheduler has
taken a job into its spool and when the printer's listener has it; the files
may last only milliseconds, so they are watched with inotify, not polled.

Usage: filewatch.py FOLDER...
"""

import ctypes
import os
import struct
import sys
import time

IN_CLOSE_WRITE = 0x00000008
IN_MOVED_TO = 0x00000080
EVENT_HEADER = struct.Struct("iIII")  # watch, mask, cookie, length of the name


def main():
    libc = ctypes.CDLL(None, use_errno=True)
    inotify = libc.inotify_init1(0)
    if inotify < 0:
        sys.exit(f"filewatch: inotify_init1: {os.strerror(ctypes.get_errno())}")
    folders = {}
    for folder in sys.argv[1:]:
        watch = libc.inotify_add_watch(inotify, os.fsencode(folder), IN_CLOSE_WRITE | IN_MOVED_TO)
        if watch < 0:
            sys.exit(f"filewatch: {folder}: {os.strerror(ctypes.get_errno())}")
        folders[watch] = folder
    print("ready", flush=True)
    while True:
        events = os.read(inotify, 65536)
        now = time.time()
        offset = 0
        while offset < len(events):
            watch, _, _, length = EVENT_HEADER.unpack_from(events, offset)
            offset += EVENT_HEADER.size
            name = events[offset:offset + length].rstrip(b"\0").decode(errors="replace")
            offset += length
            print(f"{now:.6f} {folders[watch]} {name}", flush=True)


if __name__ == "__main__":
    main()
