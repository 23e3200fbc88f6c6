#!/usr/bin/env bash
# The installed package as an ordinary user meets it. Run as root by `scripts/dev.sh install-test`
# once the package is built (it installs what this needs):
#   scripts/install_test.sh [BUILD_DIR]
# Installs BUILD_DIR/ionlog_*.deb with apt-get; as the user ionlog-ci (created when missing):
# ionlog-tool --version, a collection of 10 records from the simulated meter into the home folder,
# the installed ionlog-demo under Xvfb pressing Start with no table open and finding the reading
# in ~/Documents/IonLog; then removes the package and checks that the user's tables stay.
# Every step says PASS or FAIL; the script exits 1 when any failed.
set -uo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build}
TEST_USER=${IONLOG_TEST_USER:-ionlog-ci}
export DEBIAN_FRONTEND=noninteractive

failed=()
passed=()

# step NAME COMMAND...: runs the command, reports and remembers the result.
step() {
  local name=$1; shift
  echo
  echo "=== $name"
  if "$@"; then
    echo "--- PASS: $name"
    passed+=("$name")
  else
    echo "--- FAIL: $name"
    failed+=("$name")
  fi
}

summary_and_exit() {
  echo
  echo "=== Install test summary"
  local name
  for name in "${passed[@]}"; do echo "PASS  $name"; done
  for name in "${failed[@]}"; do echo "FAIL  $name"; done
  echo "${#passed[@]} passed, ${#failed[@]} failed"
  [ "${#failed[@]}" -eq 0 ]
  exit
}

if [ "$(id -u)" -ne 0 ]; then
  echo "install_test.sh installs and removes a package: run it as root" >&2
  exit 1
fi

# Runs a command as the test user in their home folder with a clean environment and a time limit:
#   as_user SECONDS COMMAND...
as_user() {
  local seconds=$1; shift
  timeout --kill-after=10 "$seconds" runuser -u "$TEST_USER" -- \
    env -i HOME="$TEST_HOME" USER="$TEST_USER" LOGNAME="$TEST_USER" SHELL=/bin/bash \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    bash -c 'cd "$HOME" && exec "$@"' as_user "$@"
}

# The number of records `ionlog-tool dump` lists (its first line names the fields), or -1.
record_count() {
  local out
  out=$(as_user 30 ionlog-tool dump "$1") || { echo -1; return; }
  echo $(($(printf '%s\n' "$out" | wc -l) - 1))
}

# --- the package ---------------------------------------------------------------------------------

install_package() {
  local debs=("$BUILD_DIR"/ionlog_*.deb)
  if [ ! -f "${debs[0]}" ] || [ "${#debs[@]}" -ne 1 ]; then
    echo "expected exactly one package $BUILD_DIR/ionlog_*.deb: run scripts/dev.sh package"
    return 1
  fi
  if dpkg-query -W -f='${Status}' ionlog 2>/dev/null | grep -q "install ok installed"; then
    echo "removing the ionlog package installed before"
    apt-get remove -y -q ionlog || return 1
  fi
  # apt-get wants a path, not a bare file name, to take it for a package file.
  apt-get install -y -q "$(realpath "${debs[0]}")" || return 1
  local program
  for program in ionlog ionlog-demo ionlog-tool; do
    [ -x "/usr/bin/$program" ] || { echo "/usr/bin/$program is missing"; return 1; }
  done
}

make_user() {
  if ! id "$TEST_USER" >/dev/null 2>&1; then
    useradd -m -s /bin/bash "$TEST_USER" || return 1
  fi
  TEST_HOME=$(getent passwd "$TEST_USER" | cut -d: -f6)
  [ -d "$TEST_HOME" ] || { echo "the home folder $TEST_HOME of $TEST_USER is missing"; return 1; }
  # Only what an earlier run of this test left there.
  rm -rf "$TEST_HOME/log.dbf" "$TEST_HOME/log.cpg" "$TEST_HOME/Documents/IonLog" \
    "$TEST_HOME/INI.ini" "$TEST_HOME/ionlog-demo.log"
  echo "user $TEST_USER, home $TEST_HOME"
}

# --- as the user -----------------------------------------------------------------------------------

tool_version() {
  local out expected
  out=$(as_user 30 ionlog-tool --version) || { echo "ionlog-tool --version failed: $out"; return 1; }
  echo "$out"
  expected=$(dpkg-query -W -f='${Version}' ionlog)
  grep -qF "$expected" <<<"$out" || { echo "the version printed is not the package's $expected"; return 1; }
}

tool_collect() {
  as_user 120 ionlog-tool collect --port SIM --virtual-time --count 10 "$TEST_HOME/log.dbf" ||
    { echo "ionlog-tool collect failed or took longer than 120 s"; return 1; }
  local count
  count=$(record_count "$TEST_HOME/log.dbf")
  echo "$TEST_HOME/log.dbf: $count records"
  [ "$count" -eq 10 ] || { echo "expected 10 records"; return 1; }
}

# Runs as the user under xvfb-run: starts the installed demo, presses Start with no table open,
# waits for the first reading in ~/Documents/IonLog, closes the window with Ctrl+Q.
DEMO_DRIVER=$(cat <<'EOF'
log=$HOME/ionlog-demo.log
ionlog-demo >"$log" 2>&1 &
pid=$!
fail() {
  echo "$1"
  echo "--- the demo's output:"; cat "$log"
  echo "--- its windows:"
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    echo "  $w: $(xdotool getwindowname "$w")"
  done
  echo "--- files in the home folder:"; find "$HOME" -path "$HOME/.*" -prune -o -print | head -40
  kill "$pid" 2>/dev/null; sleep 1; kill -9 "$pid" 2>/dev/null
  exit 1
}
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Сбор данных$' | head -n 1)
[ -n "$wid" ] || fail "the window 'Сбор данных' did not appear within 30 s"
echo "window $wid: $(xdotool getwindowgeometry "$wid" | tr '\n' ' ')"
sleep 1  # let the first showing restore the settings and build the port list
# Start ("Пуск") is at 8..78 x 14..39 of the top panel, which is right below the menu bar
# (about 25 pixels high); no window manager, so the window is its client area.
xdotool mousemove --window "$wid" 43 52 click 1
echo "pressed Start; waiting up to 30 s for a reading"
table=
for _ in $(seq 60); do
  for candidate in "$HOME"/Documents/IonLog/Data\ */"DATA 1.DBF"; do
    [ -f "$candidate" ] || continue
    out=$(ionlog-tool dump "$candidate" 2>/dev/null) || continue
    if [ "$(printf '%s\n' "$out" | wc -l)" -ge 2 ]; then table=$candidate; break 2; fi
  done
  kill -0 "$pid" 2>/dev/null || fail "the demo ended before a reading was logged"
  sleep 0.5
done
[ -n "$table" ] || fail "no reading in ~/Documents/IonLog/Data */DATA 1.DBF within 30 s of Start"
echo "reading logged in $table"
# The menus (File > Quit, Ctrl+Q) are locked while acquiring: Stop ("Стоп", 85..155 x 14..39)
# first, then Ctrl+Q, repeated until the worker has ended and the window closes.
xdotool mousemove --window "$wid" 120 52 click 1
echo "pressed Stop; closing with Ctrl+Q"
for _ in $(seq 20); do
  sleep 1
  kill -0 "$pid" 2>/dev/null || break
  xdotool windowfocus --sync "$wid" 2>/dev/null
  xdotool key --clearmodifiers ctrl+q
done
for _ in $(seq 10); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
kill -0 "$pid" 2>/dev/null && fail "Stop and Ctrl+Q did not close the window within 25 s"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the demo exited with status $status"
echo "the demo closed"
EOF
)

demo_start_logs_to_documents() {
  as_user 120 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$DEMO_DRIVER" ||
    { echo "the demo run failed (or took longer than 120 s)"; return 1; }
  local tables=("$TEST_HOME"/Documents/IonLog/Data\ */"DATA 1.DBF")
  [ -f "${tables[0]}" ] || { echo "no table in $TEST_HOME/Documents/IonLog"; return 1; }
  local count
  count=$(record_count "${tables[0]}")
  echo "${tables[0]}: $count records"
  [ "$count" -ge 1 ] || { echo "expected at least one record"; return 1; }
}

# --- removal ---------------------------------------------------------------------------------------

USER_FILES=()
remember_user_files() {
  mapfile -t USER_FILES < <(find "$TEST_HOME/log.dbf" "$TEST_HOME/Documents/IonLog" -type f \
    2>/dev/null)
  [ "${#USER_FILES[@]}" -gt 0 ] && sha256sum "${USER_FILES[@]}" >"$CHECKSUMS"
  return 0
}

remove_keeps_user_data() {
  apt-get remove -y -q ionlog || return 1
  local program
  for program in ionlog ionlog-demo ionlog-tool; do
    [ ! -e "/usr/bin/$program" ] || { echo "/usr/bin/$program is still there"; return 1; }
  done
  if [ "${#USER_FILES[@]}" -eq 0 ]; then
    echo "the steps before made no table to check"
    return 1
  fi
  sha256sum --check "$CHECKSUMS" || { echo "the user's tables changed or went"; return 1; }
}

CHECKSUMS=$(mktemp)
trap 'rm -f "$CHECKSUMS"' EXIT

step "install the package" install_package
if [ "${#failed[@]}" -gt 0 ]; then summary_and_exit; fi
step "ordinary user $TEST_USER" make_user
if [ "${#failed[@]}" -gt 0 ]; then summary_and_exit; fi
step "ionlog-tool --version as $TEST_USER" tool_version
step "ionlog-tool collect 10 records from SIM into ~/log.dbf" tool_collect
step "ionlog-demo: Start with no table logs into ~/Documents/IonLog" demo_start_logs_to_documents
remember_user_files
step "remove the package, the user's tables stay" remove_keeps_user_data
summary_and_exit
