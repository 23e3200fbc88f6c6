#!/usr/bin/env bash
# Many benches, one server: BENCHES `ionlog-tool collect` processes with the simulated meter,
# each mirroring into one throw-away PostgreSQL server (durable commits, as a site runs it).
#   1. virtual time: every bench logs READINGS readings as fast as it can; the readings per second
#      the server held, each reading once;
#   2. real time: every bench logs one reading every 3 s for a while; the delay from the append to
#      the commit on the server (each collect reports its mean and longest);
#   3. a backfill of one table of TABLE_RECORDS records: what one connection stores in bulk.
#   bench/mirror_bench.sh [BUILD_DIR] [BENCHES] [READINGS] [TABLE_RECORDS]
set -euo pipefail
build=${1:-build}
benches=${2:-100}
readings=${3:-100}
table_records=${4:-100000}
tool=$(realpath "$build/ionlog-tool")
make_table=$(realpath "$build/bench/bench_dbf")
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
tmp=$(mktemp -d)

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
cleanup() {
  as_postgres "$pgbin/pg_ctl" -D "$tmp/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
[ "$(id -u)" -eq 0 ] && chown postgres "$tmp"

as_postgres "$pgbin/initdb" -D "$tmp/data" -U postgres -A trust -E UTF8 --locale=C >/dev/null
# One connection per bench: the default of 100 connections is too few for 100 benches.
as_postgres "$pgbin/pg_ctl" -D "$tmp/data" -l "$tmp/server.log" -w \
  -o "-k $tmp -c listen_addresses= -p 5432 -c max_connections=$((benches + 50))" start >/dev/null
sql() { "$pgbin/psql" -h "$tmp" -p 5432 -U postgres -d "${DB:-bench}" -Atqc "$1"; }
DB=postgres sql "CREATE DATABASE bench"
printf '[bench]\nhost=%s\nport=5432\ndbname=bench\nuser=postgres\n' "$tmp" >"$tmp/pg_service.conf"
export PGSERVICEFILE="$tmp/pg_service.conf"
mkdir "$tmp/virtual" "$tmp/real"

now() { date +%s.%N; }
# Mean of the benches' mean delays and the longest of their longest, in ms, from their reports.
delays() {
  cat "$1"/*.err | sed -n 's/.*средняя \([0-9]*\) мс, наибольшая \([0-9]*\) мс.*/\1 \2/p' |
    awk '{ s += $1; if ($2 > m) m = $2; n++ } END { printf "mean %.1f ms, longest %d ms (%d benches)", s / n, m, n }'
}

echo "== $benches benches, $readings readings each, virtual time"
start=$(now)
for i in $(seq 1 "$benches"); do
  "$tool" collect --port SIM --virtual-time --count "$readings" --mirror bench \
    "$tmp/virtual/$i.dbf" >/dev/null 2>"$tmp/virtual/$i.err" &
done
wait
end=$(now)
rows=$(sql "SELECT count(*) FROM ionlog_readings")
once=$(sql "SELECT count(DISTINCT (table_path, recno)) FROM ionlog_readings")
span=$(sql "SELECT extract(epoch FROM max(received_at) - min(received_at)) FROM ionlog_readings")
echo "readings on the server: $rows (distinct: $once, expected: $((benches * readings)))"
awk -v r="$rows" -v a="$start" -v b="$end" -v s="$span" 'BEGIN {
  printf "wall time %.2f s: %.0f readings/s end to end; server receiving for %.2f s: %.0f readings/s\n",
    b - a, r / (b - a), s, r / s }'
echo "append -> server: $(delays "$tmp/virtual")"

real_count=${REAL_READINGS:-5}
echo "== $benches benches in real time, one reading every 3 s, $real_count readings each"
for i in $(seq 1 "$benches"); do
  "$tool" collect --port SIM --interval 3 --count "$real_count" --mirror bench \
    "$tmp/real/$i.dbf" >/dev/null 2>"$tmp/real/$i.err" &
done
wait
echo "append -> server: $(delays "$tmp/real")"

echo "== backfill of one table of $table_records records"
"$make_table" --make-table="$tmp/big.dbf" --records="$table_records" >/dev/null
start=$(now)
"$tool" mirror "$tmp/big.dbf" --service bench >/dev/null
end=$(now)
awk -v r="$table_records" -v a="$start" -v b="$end" 'BEGIN {
  printf "%d records in %.2f s: %.0f records/s over one connection\n", r, b - a, r / (b - a) }'
start=$(now)
"$tool" mirror "$tmp/big.dbf" --service bench >/dev/null
end=$(now)
awk -v a="$start" -v b="$end" 'BEGIN { printf "repeated (nothing to send): %.2f s\n", b - a }'
echo "table size on the server: $(sql "SELECT pg_size_pretty(pg_total_relation_size('ionlog_readings'))") for $(sql "SELECT count(*) FROM ionlog_readings") rows"
