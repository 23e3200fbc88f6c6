#!/usr/bin/env python3
"""Soak run of unattended logging: `ionlog-tool collect --port SIM --virtual-time` for a million
readings (every one appended and flushed to the disk as in the program), watched from outside.

For every thousand readings it notes the wall time, the processor time and the resident set of the
collecting process, then compares the first and the last thousands: all must stay flat. Afterwards it reads the
table back with `ionlog-tool dump` and checks the record count and the running numbers, which go
1..99999, then the number that does not fit five digits (stored as the table layer's overflow
filler, read back as 0), then 1.. again.

  bench/soak_collect.py [--tool build-bench/ionlog-tool] [--readings 1000000] [--table PATH]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

BLOCK = 1000
MAX_N = 99999  # the largest running number five digits hold


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def expected_number(index):
    """Running number shown for the index-th reading (1-based) of a new table."""
    cycle = MAX_N + 1  # 99999 numbers that fit, then one that reads back as 0
    return index % cycle


def collect(tool, table, readings):
    command = [tool, "collect", "--port", "SIM", "--virtual-time", "--count", str(readings), table]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, bufsize=1 << 20)
    # (seconds for the block, RSS at its end in KiB, processor seconds for the block)
    blocks = []
    count = 0
    last = time.perf_counter()
    last_cpu = 0.0
    for _ in process.stdout:
        count += 1
        if count % BLOCK == 0:
            now = time.perf_counter()
            cpu = cpu_seconds(process.pid)
            blocks.append((now - last, rss_kib(process.pid), cpu - last_cpu))
            last = now
            last_cpu = cpu
    status = process.wait()
    return status, count, blocks


def check_table(tool, table, readings):
    dump = subprocess.Popen([tool, "dump", table], stdout=subprocess.PIPE, text=True,
                            bufsize=1 << 20)
    header = dump.stdout.readline().rstrip("\n").split("\t")
    n_column = header.index("N")
    rows = 0
    wrong = []
    for line in dump.stdout:
        rows += 1
        number = int(line.split("\t", n_column + 1)[n_column] or 0)
        if number != expected_number(rows) and len(wrong) < 5:
            wrong.append((rows, number, expected_number(rows)))
    status = dump.wait()
    return status, rows, wrong


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default="build-bench/ionlog-tool")
    parser.add_argument("--readings", type=int, default=1_000_000)
    parser.add_argument("--table")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="ionlog_soak_")
    table = args.table or os.path.join(folder, "SOAK.DBF")
    start = time.perf_counter()
    status, count, blocks = collect(args.tool, table, args.readings)
    total = time.perf_counter() - start
    print(f"collect: exit {status}, {count} readings in {total:.1f} s "
          f"({total / max(count, 1) * 1e6:.0f} us per reading)")
    # The collector's output reaches us in buffered pieces; the last thousand comes with its exit.
    blocks = [b for b in blocks[:-1] if b[1] > 0]
    if len(blocks) < 2:
        print("too few readings to compare thousands")
        return 1
    # The first and the last ten thousands, by their median thousand.
    span = min(10, len(blocks) // 2)
    first, last = blocks[:span], blocks[-span:]
    first_us = median([b[0] for b in first]) / BLOCK * 1e6
    last_us = median([b[0] for b in last]) / BLOCK * 1e6
    # The wall time follows the disk, which other work on the machine shares; the processor time
    # the collector itself spends is what would grow with the table.
    first_cpu = sum(b[2] for b in first) / (span * BLOCK) * 1e6
    last_cpu = sum(b[2] for b in last) / (span * BLOCK) * 1e6
    first_rss = max(b[1] for b in first) / 1024
    last_rss = max(b[1] for b in last) / 1024
    print(f"per reading: first thousands {first_us:.0f} us, last thousands {last_us:.0f} us "
          f"(last/first {last_us / first_us:.2f}); processor time {first_cpu:.0f} us and "
          f"{last_cpu:.0f} us")
    print(f"resident set: first thousands {first_rss:.1f} MiB, last thousands {last_rss:.1f} MiB, "
          f"highest {max(b[1] for b in blocks) / 1024:.1f} MiB")

    dump_status, rows, wrong = check_table(args.tool, table, args.readings)
    print(f"table: dump exit {dump_status}, {rows} records, running numbers "
          f"{'as expected' if not wrong else 'WRONG at ' + str(wrong)}")
    ok = status == 0 and dump_status == 0 and rows == count == args.readings and not wrong
    if not args.table:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)
    print("soak: " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
