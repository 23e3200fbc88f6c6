#!/usr/bin/env python3
"""The Linux ionlog-tool and ionlog-tool.exe under Wine make the same files and print the same bytes.

Usage: same_files_on_windows.py LINUX_TOOL WINDOWS_TOOL WINE

Each tool logs 200 readings of the simulated meter in virtual time from the same pinned start
(IONLOG_VIRTUAL_START), then dumps, copies and exports the table in a folder of its own. Every
file and every output must be equal byte for byte; the one difference allowed is the table
header's date of last update (bytes 1 to 3), which is the computer's day of the run. The .xlsx,
whose properties carry the moment it was made, is compared part by part without them; the audit
journals, whose entries carry the moment of each change and a chain hash over it, line by line
without those two, and each tool must find its own journals whole. The
folders and every file have Cyrillic names, which both systems must open as given.
"""

import os
import subprocess
import sys
import tempfile
import zipfile

PINNED_START = "1781604000"  # 2026-06-16, mid-day anywhere
TABLE = "Данные 1.DBF"  # a Cyrillic name: paths pass as UTF-8 on both systems


def run_all(command, folder):
    """Runs the tool's commands in `folder`; returns {name: bytes} of outputs and files."""
    env = dict(os.environ, IONLOG_VIRTUAL_START=PINNED_START)
    results = {}
    steps = [
        ("collect", ["collect", "--port", "SIM", "--virtual-time", "--count", "200", "--audit",
                     TABLE]),
        ("audit-verify", ["audit", TABLE, "--verify"]),
        ("dump", ["dump", TABLE]),
        ("dump-json", ["dump", TABLE, "--json"]),
        ("clipboard", ["clipboard", TABLE]),
        ("clipboard-extended", ["clipboard", TABLE, "--extended"]),
        ("export", ["export", TABLE, "Книга.xls"]),
        ("export-csv", ["export", TABLE, "Книга.csv"]),
        ("export-xlsx", ["export", TABLE, "Книга.xlsx"]),
        ("copy", ["copy", TABLE, "Копия.dbf"]),
        ("info", ["info", TABLE]),
    ]
    for name, args in steps:
        done = subprocess.run(command + args, cwd=folder, env=env, capture_output=True,
                              timeout=120, check=False)
        if done.returncode != 0:
            sys.exit(f"{name} failed ({done.returncode}) in {folder}: {done.stderr!r}")
        results[name + " (output)"] = done.stdout
    for file_name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, file_name), "rb") as f:
            data = bytearray(f.read())
        if file_name.upper().endswith(".DBF") and len(data) > 4:
            data[1:4] = b"\0\0\0"
        if file_name.endswith(".audit"):
            data = journal_without_times(data)
        if file_name.endswith(".xlsx"):
            data = workbook_parts(os.path.join(folder, file_name))
        results[file_name] = bytes(data)
    return results


def journal_without_times(data):
    """A journal's entries without the time (second field) and the chain hashes (the last field,
    and a copy's hash of its source's journal)."""
    lines = []
    for line in bytes(data).split(b"\n"):
        fields = line.split(b"\t")
        if len(fields) > 2:
            fields = [f for f in fields[:1] + fields[2:-1] if not f.startswith(b"source-hash=")]
        lines.append(b"\t".join(fields))
    return b"\n".join(lines)


def workbook_parts(path):
    """The parts of a workbook, read back through its zip container, without the moment it was
    made (docProps/core.xml)."""
    try:
        with zipfile.ZipFile(path) as workbook:
            names = sorted(n for n in workbook.namelist() if n != "docProps/core.xml")
            parts = b"".join(n.encode() + b"\0" + workbook.read(n) for n in names)
    except zipfile.BadZipFile:
        sys.exit(f"{path} ({os.path.getsize(path)} bytes) is not a workbook")
    if "xl/workbook.xml" not in names:
        sys.exit(f"{path} is not a workbook: {names}")
    return parts


def main():
    linux_tool, windows_tool, wine = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as root:
        linux_folder = os.path.join(root, "Лаборатория 1 linux")
        windows_folder = os.path.join(root, "Лаборатория 1 windows")
        os.mkdir(linux_folder)
        os.mkdir(windows_folder)
        linux = run_all([linux_tool], linux_folder)
        windows = run_all([wine, windows_tool], windows_folder)
    if sorted(linux) != sorted(windows):
        sys.exit(f"different files: Linux {sorted(linux)}, Windows {sorted(windows)}")
    different = [name for name in linux if linux[name] != windows[name]]
    for name in different:
        print(f"{name}: Linux {len(linux[name])} bytes, Windows {len(windows[name])} bytes")
    if different:
        sys.exit(1)
    if linux["collect (output)"].count(b"\n") != 200:
        sys.exit("collect did not print 200 records")
    print("same bytes:", ", ".join(sorted(linux)))


if __name__ == "__main__":
    main()
