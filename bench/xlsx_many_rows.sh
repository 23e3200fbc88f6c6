#!/usr/bin/env bash
# The .xlsx export of a table larger than a sheet, end to end: a log table of RECORDS readings
# (1,200,000 by default, past the 1,048,575 records a sheet of 1,048,576 rows holds under its title
# row) made once with `ionlog-tool collect --port SIM --virtual-time` (on /dev/shm, where the flush
# after every record costs nothing, then kept under BUILD_DIR/xlsx-many-rows/), written with
# `ionlog-tool export TABLE OUT.xlsx` under /usr/bin/time, and read back with openpyxl: every active
# record, in table order, on the sheets "TALVEN ION", "TALVEN ION (2)", …, each sheet with the title
# row, its frozen row and an autofilter over its rows, every sheet but the last full. Prints the
# export's wall time and peak resident set, then the check's verdict; exits 1 when a record is
# missing or out of place.
#   bench/xlsx_many_rows.sh [BUILD_DIR] [RECORDS] [TOOL]
# TOOL: another ionlog-tool to export with (an older build, say); the table is made with
# BUILD_DIR's. Needs python3-openpyxl (Debian's, with Debian's own python3) and /usr/bin/time.
set -euo pipefail
build=$(realpath "${1:-build-bench}")
records=${2:-1200000}
tool=$(realpath "${3:-$build/ionlog-tool}")
work="$build/xlsx-many-rows"
mkdir -p "$work"
table="$work/log$records.dbf"

if [ ! -f "$table" ]; then
  scratch=/dev/shm
  [ -d "$scratch" ] || scratch="$work"
  echo "making $table: $records readings with ionlog-tool collect in $scratch"
  rm -f "$scratch/xlsx-many-rows.dbf" "$scratch/xlsx-many-rows.cpg"
  "$build/ionlog-tool" collect --port SIM --virtual-time --count "$records" \
    "$scratch/xlsx-many-rows.dbf" >/dev/null
  if [ "$scratch" != "$work" ]; then
    mv "$scratch/xlsx-many-rows.dbf" "$table"
    rm -f "$scratch/xlsx-many-rows.cpg"
  fi
fi
cat "$table" >/dev/null  # warm the cache

out="$work/out.xlsx"
rm -f "$out"
echo "exporting with $tool"
/usr/bin/time -f "%e %M" -o "$work/time.txt" "$tool" export "$table" "$out" >/dev/null
read -r seconds peak_kib <"$work/time.txt"
printf "export: %s s wall, peak resident set %.1f MiB, %s bytes\n" "$seconds" \
  "$(awk -v k="$peak_kib" 'BEGIN{print k/1024}')" "$(stat -c %s "$out")"

# The records as the tool reads them (N, VALUE, NOTE), beside the workbook's rows, in step.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" - "$build/ionlog-tool" "$table" "$out" <<'EOF'
import re, subprocess, sys, zipfile
import openpyxl

tool, table, workbook = sys.argv[1:4]
SHEET_ROWS = 1048576
dump = subprocess.Popen([tool, "dump", table], stdout=subprocess.PIPE, text=True,
                        encoding="utf-8", errors="replace")
header = next(dump.stdout).rstrip("\n").split("\t")
n_at, value_at, note_at = header.index("N"), header.index("VALUE"), header.index("NOTE")

def records():
    for line in dump.stdout:
        fields = line.rstrip("\n").split("\t")
        yield fields

def number(text):
    try:
        return float(text.strip().replace(",", "."))
    except ValueError:
        return None

failures = []
def fail(message):
    failures.append(message)
    if len(failures) <= 10: print("FAIL:", message)

# Frozen rows and autofilters, from the sheets' XML as written (read-only openpyxl skips them).
with zipfile.ZipFile(workbook) as archive:
    sheet_files = sorted((n for n in archive.namelist() if n.startswith("xl/worksheets/sheet")),
                         key=lambda n: int(re.search(r"(\d+)\.xml$", n).group(1)))
    layouts = []
    for name in sheet_files:
        with archive.open(name) as xml:
            head = xml.read(4096).decode("utf-8", "replace")
            tail = b""
            while chunk := xml.read(1 << 20):
                tail = (tail + chunk)[-4096:]
        frozen = re.search(r'<pane [^>]*ySplit="1"[^>]*state="frozen"', head) is not None
        ref = re.search(r'<autoFilter ref="([^"]+)"', tail.decode("utf-8", "replace"))
        layouts.append((frozen, ref.group(1) if ref else None))

book = openpyxl.load_workbook(workbook, read_only=True)
source = records()
total = 0
titles = None
for index, sheet in enumerate(book.worksheets):
    expected_name = "TALVEN ION" if index == 0 else f"TALVEN ION ({index + 1})"
    if sheet.title != expected_name: fail(f"sheet {index + 1} is named {sheet.title!r}")
    rows = sheet.iter_rows()
    title_row = [c.value for c in next(rows)]
    if titles is None: titles = title_row
    if title_row != titles: fail(f"{sheet.title}: title row {title_row}")
    count = 0
    for row in rows:
        count += 1
        total += 1
        record = next(source, None)
        if record is None:
            fail(f"{sheet.title} row {count + 1}: no record left in the table")
            break
        n, value, note = row[0].value, row[5].value, row[10].value
        if n != int(record[n_at]): fail(f"{sheet.title} row {count + 1}: N {n}, table {record[n_at]}")
        expected_value = number(record[value_at])
        if expected_value is not None and value != expected_value:
            fail(f"{sheet.title} row {count + 1}: value {value!r}, table {record[value_at]!r}")
        if (note or "") != record[note_at]: fail(f"{sheet.title} row {count + 1}: note {note!r}")
    frozen, ref = layouts[index]
    if not frozen: fail(f"{sheet.title}: title row not frozen")
    if ref != f"A1:K{count + 1}": fail(f"{sheet.title}: autofilter {ref}, rows {count + 1}")
    last = index == len(book.worksheets) - 1
    if not last and count + 1 != SHEET_ROWS: fail(f"{sheet.title}: {count + 1} rows, not full")
    print(f"{sheet.title}: {count} records, autofilter {ref}, frozen {frozen}")
left = sum(1 for _ in source)
if left: fail(f"{left} records of the table are in no sheet")
print(f"{total} records on {len(book.worksheets)} sheets, {total + left} active in the table")
if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("every record is in the workbook")
EOF
