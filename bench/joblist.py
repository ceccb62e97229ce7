#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes a job list file (.mjl) of many jobs for the benchmarks, field by field from the byte
layout, and for stopped jobs their job information files (.ji) with a few missing ranges.

  bench/joblist.py LIST.mjl TARGET_DIR COUNT SIZE finished
  bench/joblist.py LIST.mjl TARGET_DIR COUNT SIZE stopped MISSING_RANGES

Every job's target is TARGET_DIR/jobNNNNN.bin (the information file next to it, NAME.ji);
the targets themselves are not written. Integers are little-endian, a date is an 8-byte double
(days since 1899-12-30), a string field is a length byte and 254 bytes of text and filler.
"""
import os
import struct
import sys

HEADER_COMPLETE = b"\x01\x01\x01\x00\x00"  # marker 1 (complete), format 01 01 00 00
STATE_STOPPED = 2
STATE_FINISHED = 4
RESUMABLE = 1
DATE = 45000.5  # 2023-03-15 12:00
PROXY_SIZE = 1039  # proxy record, all zero: direct connection, empty texts


def text(s):
    b = s.encode("utf-8")
    if len(b) > 254:
        raise ValueError("string field longer than 254 bytes: " + s)
    return bytes([len(b)]) + b + b"\0" * (254 - len(b))


def job_record(name, target, size):
    r = b"".join([
        struct.pack("<BiB", 0, 1, 0),     # AlwaysRetry, StartCount, AutoSkimblers
        text("Default"), text(""),        # Category, Comment
        struct.pack("<d", DATE),          # FileDate
        text(name),
        struct.pack("<iii", size, 10, 8),  # FileSize, MaxErrors, SkimblerCount
        struct.pack("<BBB", 3, RESUMABLE, 5),  # Priority, ResumeState, RetryDelay
        text(target),                     # FileName
        struct.pack("<dd", DATE, DATE + 0.01),  # BeginTime, EndTime
    ])
    assert len(r) == 1065
    return r


def url_record(url):
    r = b"".join([
        text(url), b"\0",                 # URL, Auth
        text(""), text(""), text(""), text(""),  # User, Password, Referer, UserAgent
        struct.pack("<iiB", 60, 60, RESUMABLE),  # ConnectTimeout, DataTimeout, ResumeState
        b"\0" * PROXY_SIZE,
    ])
    assert len(r) == 2324
    return r


def missing_ranges(size, count):
    """count ranges of 1/64 of the file each, one at the start of each of count equal parts."""
    part = size // count
    length = max(1, size // 64)
    return [(k * part, min(k * part + length, size)) for k in range(count)]


def main(argv):
    if len(argv) not in (6, 7) or argv[5] not in ("finished", "stopped"):
        sys.exit(__doc__)
    list_path, target_dir, count, size, state = argv[1], argv[2], int(argv[3]), int(argv[4]), argv[5]
    if not 0 < size <= 0x7FFFFFFF:
        sys.exit("the size must fit in a signed 32-bit field")
    ranges = missing_ranges(size, int(argv[6])) if state == "stopped" else []
    os.makedirs(target_dir, exist_ok=True)
    out = [HEADER_COMPLETE, struct.pack("<i", count)]
    for i in range(1, count + 1):
        name = "job%05d.bin" % i
        target = os.path.join(os.path.abspath(target_dir), name)
        record = job_record(name, target, size)
        urls = struct.pack("<i", 1) + url_record("http://127.0.0.1:8080/" + name)
        stored = STATE_FINISHED if state == "finished" else STATE_STOPPED
        out += [record, bytes([stored]), urls]
        if state == "stopped":
            blocks = struct.pack("<i", len(ranges)) + b"".join(struct.pack("<ii", a, b) for a, b in ranges)
            with open(target + ".ji", "wb") as f:
                f.write(HEADER_COMPLETE + record + urls + blocks)
    with open(list_path, "wb") as f:
        f.write(b"".join(out))


if __name__ == "__main__":
    main(sys.argv)
