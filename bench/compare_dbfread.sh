#!/usr/bin/env bash
# Times walking a log-schema table three ways on the same file: this table layer (open, walk,
# read every field), Python's dbfread iterating it, and `cat` with a warm cache; then the peak
# RSS of the walk on a table ten times smaller, to show that memory does not grow with the table.
#   bench/compare_dbfread.sh [BUILD_DIR] [RECORDS]   (PYTHON picks an interpreter with dbfread)
set -euo pipefail
build=${1:-build}
records=${2:-200000}
bench="$build/bench/bench_dbf"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$bench" --make-table="$tmp/big.dbf" --records="$records"
"$bench" --make-table="$tmp/small.dbf" --records=$((records / 10))
ls -l "$tmp/big.dbf"
cat "$tmp/big.dbf" >/dev/null  # warm the cache

start=$(date +%s.%N)
cat "$tmp/big.dbf" >/dev/null
end=$(date +%s.%N)
echo "cat:      $(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.4f", b-a}') s"

echo "ionlog:   $("$bench" --walk="$tmp/big.dbf")"

"${PYTHON:-/usr/bin/python3}" -c "import dbfread,time,sys; t=time.time(); n=sum(1 for r in dbfread.DBF(sys.argv[1], encoding='utf-8', char_decode_errors='replace')); print('dbfread: ', n, 'records,', round(time.time()-t, 4), 's')" "$tmp/big.dbf"

echo "ionlog, $((records / 10)) records: $("$bench" --walk="$tmp/small.dbf")"
