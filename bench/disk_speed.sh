#!/usr/bin/env bash
# Whole-process speed and memory of the tool's big-table commands against the floor the disk
# sets, on log-schema tables of 20,000 / 200,000 / 2,000,000 records with every tenth deleted:
#   export OUT.xls / .xlsx / .csv against  dd of as many bytes with conv=fsync
#   copy                        against  cp followed by a sync of the copy
#   dump, dump --json           against  cat (warm cache)
#   clipboard                   peak memory only
# Times are medians of hyperfine runs (each preceded by a sync and the removal of the outputs);
# peak RSS comes from /usr/bin/time. Tables are made once under BUILD_DIR/disk-speed and kept.
#   bench/disk_speed.sh [BUILD_DIR] [OTHER_TOOL]
# OTHER_TOOL: another ionlog-tool (an older build, say) measured the same way beside BUILD_DIR's.
# IONLOG_BENCH_SIZES and IONLOG_BENCH_RUNS override the sizes and the runs per command.
set -euo pipefail
build=$(realpath "${1:-build-bench}")
other=${2:+$(realpath "$2")}
sizes=${IONLOG_BENCH_SIZES:-20000 200000 2000000}
runs=${IONLOG_BENCH_RUNS:-5}
work="$build/disk-speed"
mkdir -p "$work/json"
cd "$work"

tools=("$build/ionlog-tool")
[ -n "$other" ] && tools+=("$other")

# Median seconds of one command, from hyperfine's JSON.
median() {
  local json=$1
  shift
  hyperfine --style none --runs "$runs" --warmup 1 --prepare "sync; rm -f out.* copy.* dd.bin" \
    --export-json "$json" "$@" >/dev/null
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
}

# Peak resident set of one run, in MiB.
peak_mib() {
  /usr/bin/time -f "%M" -o "$work/time.txt" "$@" >/dev/null 2>&1
  awk 'END{printf "%.1f", $1/1024}' "$work/time.txt"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }

printf "%-9s %-10s %-34s %9s %9s %7s %9s\n" records command tool seconds floor_s ratio peak_MiB
for n in $sizes; do
  table="$work/log$n.dbf"
  [ -f "$table" ] || "$build/bench/bench_dbf" --make-table="$table" --records="$n"
  cat "$table" >/dev/null  # warm the cache

  cat_s=$(median "$work/json/cat.json" "cat $table")
  cp_s=$(median "$work/json/cp.json" "cp $table copy.floor.dbf && sync copy.floor.dbf")
  for tool in "${tools[@]}"; do
    for ext in xls xlsx csv; do
      # The .xlsx is compressed, so dd of its bytes is no floor for it; its time and memory are
      # shown for BUILD_DIR's tool only.
      [ "$ext" = xlsx ] && [ "$tool" != "${tools[0]}" ] && continue
      # An older tool may know no CSV (it would write SpreadsheetML under that name).
      [ "$ext" = csv ] && ! "$tool" help export | grep -q csv && continue
      "$tool" export "$table" "out.$ext"
      bytes=$(stat -c %s "out.$ext")
      dd_s=$(median "$work/json/dd.json" "dd if=/dev/zero of=dd.bin bs=1M count=$bytes iflag=count_bytes conv=fsync status=none")
      s=$(median "$work/json/export.json" "$tool export $table out.$ext")
      printf "%-9s %-10s %-34s %9.3f %9.3f %7s %9s\n" "$n" "export.$ext" "$tool" "$s" "$dd_s" \
        "$(ratio "$s" "$dd_s")" "$(peak_mib "$tool" export "$table" "out.$ext")"
    done
    s=$(median "$work/json/copy.json" "$tool copy $table copy.dbf")
    printf "%-9s %-10s %-34s %9.3f %9.3f %7s %9s\n" "$n" copy "$tool" "$s" "$cp_s" \
      "$(ratio "$s" "$cp_s")" "$(peak_mib "$tool" copy "$table" copy.dbf)"
    s=$(median "$work/json/dump.json" "$tool dump $table")
    printf "%-9s %-10s %-34s %9.3f %9.3f %7s %9s\n" "$n" dump "$tool" "$s" "$cat_s" \
      "$(ratio "$s" "$cat_s")" "$(peak_mib "$tool" dump "$table")"
    if "$tool" help dump | grep -q -- --json; then
      s=$(median "$work/json/dump-json.json" "$tool dump --json $table")
      printf "%-9s %-10s %-34s %9.3f %9.3f %7s %9s\n" "$n" dump.json "$tool" "$s" "$cat_s" \
        "$(ratio "$s" "$cat_s")" "$(peak_mib "$tool" dump --json "$table")"
    fi
    printf "%-9s %-10s %-34s %9s %9s %7s %9s\n" "$n" clipboard "$tool" - - - \
      "$(peak_mib "$tool" clipboard "$table")"
  done
  rm -f out.* copy.* dd.bin
done
