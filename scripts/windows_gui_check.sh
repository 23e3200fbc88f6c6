#!/usr/bin/env bash
# ionlog-demo.exe driven under Wine on an Xvfb display with openbox (run by scripts/windows.sh
# after the tests, with its Wine prefix in the environment):
#   scripts/windows_gui_check.sh WIN_BUILD_DIR
# In WIN_BUILD_DIR/gui-check, a folder of its own holding a copy of the program: the window
# appears; Start logs the simulated meter into "Data DD mm yyyy hh nn ss/DATA 1.DBF" beside the
# executable; the Linux ionlog-tool reads that table with the fields of a table it made itself;
# Stop ends the logging; the mode dialog opens; Save writes the workbook; a window resized and
# closed from the keyboard (Ctrl+Q) keeps its size in INI.ini. A picture of the logging window is
# left in gui-check/windows-demo.png. Every step says PASS or FAIL; exits 1 when any failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

WIN_BUILD_DIR=$(cd "${1:?usage: windows_gui_check.sh WIN_BUILD_DIR}" && pwd)
WINE=${IONLOG_WINE:-/usr/lib/wine/wine64}
WINESERVER=${IONLOG_WINESERVER:-/usr/lib/wine/wineserver}
HOST_TOOL=$WIN_BUILD_DIR/host/ionlog-tool
CHECK=$WIN_BUILD_DIR/gui-check
MAIN_TITLE='Сбор данных'
MODE_TITLE='Режим/ Размерность/ Канал'
SAVE_TITLE='Save file as'

passed=()
failed=()
step() {
  local name=$1; shift
  echo "=== $name"
  if "$@"; then
    echo "--- PASS: $name"; passed+=("$name")
  else
    echo "--- FAIL: $name"; failed+=("$name")
  fi
}

# --- the display, the window manager and the program ----------------------------------------------

XVFB_PID="" OPENBOX_PID="" DEMO_PID=""
stop_all() {
  [ -z "$DEMO_PID" ] || kill "$DEMO_PID" 2>/dev/null
  "$WINESERVER" -k 2>/dev/null
  [ -z "$OPENBOX_PID" ] || kill "$OPENBOX_PID" 2>/dev/null
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null
}
trap stop_all EXIT

# A wine server of its own, started with the display set: Wine's desktop binds to the display its
# server first saw.
"$WINESERVER" -k 2>/dev/null
"$WINESERVER" -w 2>/dev/null

rm -rf "$CHECK" && mkdir -p "$CHECK"
cp "$WIN_BUILD_DIR/ionlog-demo.exe" "$CHECK/"

exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x900x24 -nolisten tcp >"$CHECK/xvfb.log" 2>&1 &
XVFB_PID=$!
display=
for _ in $(seq 100); do
  read -r -t 0.1 -u "$display_fd" display && break
done
[ -n "$display" ] || { echo "Xvfb did not start"; cat "$CHECK/xvfb.log"; exit 1; }
export DISPLAY=:$display
openbox >"$CHECK/openbox.log" 2>&1 &
OPENBOX_PID=$!
echo "Xvfb on $DISPLAY, openbox $OPENBOX_PID"

# Clicks a point of the window's client area; the top panel starts below the menu bar.
MENU_BAR=${IONLOG_GUI_MENU_BAR:-22}
click() { xdotool mousemove --window "$WID" "$1" $(($2 + MENU_BAR)) click 1; }

# The number of records the Linux tool lists in a table (its first line names the fields), or -1.
records() {
  local out
  out=$("$HOST_TOOL" dump "$1" 2>/dev/null) || { echo -1; return; }
  echo $(($(printf '%s\n' "$out" | wc -l) - 1))
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1; shift
  local _
  for _ in $(seq $((seconds * 5))); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

# --- the steps ----------------------------------------------------------------------------------

WID=
window_appears() {
  (cd "$CHECK" && exec "$WINE" ionlog-demo.exe >"$CHECK/demo.log" 2>&1) &
  DEMO_PID=$!
  WID=$(timeout 90 xdotool search --sync --onlyvisible --name "^$MAIN_TITLE\$" | head -n 1)
  [ -n "$WID" ] || { echo "no window '$MAIN_TITLE' within 90 s"; cat "$CHECK/demo.log"; return 1; }
  echo "window $WID: $(xdotool getwindowgeometry "$WID" | tr '\n' ' ')"
  sleep 2  # the first showing restores the settings and lists the ports
}

TABLE=
table_with_readings() {
  local candidate
  for candidate in "$CHECK"/Data\ */"DATA 1.DBF"; do
    [ -f "$candidate" ] && [ "$(records "$candidate")" -ge 2 ] && TABLE=$candidate && return 0
  done
  return 1
}

start_logs() {
  [ -n "$WID" ] || return 1
  # The simulated meter "SIM" heads the port list; Wine's own COM ports follow it.
  click 850 26
  sleep 1
  xdotool key Home
  sleep 0.3
  xdotool key Return
  sleep 1
  click 43 26
  wait_for 30 table_with_readings || { echo "no readings in Data */DATA 1.DBF within 30 s"; ls -R "$CHECK"; return 1; }
  local name
  name=$(basename "$(dirname "$TABLE")")
  echo "$TABLE: $(records "$TABLE") records"
  [[ $name =~ ^Data\ [0-9]{2}\ [0-9]{2}\ [0-9]{4}\ [0-9]{2}\ [0-9]{2}\ [0-9]{2}$ ]] ||
    { echo "the folder '$name' is not 'Data DD mm yyyy hh nn ss'"; return 1; }
  sleep 2
  import -display "$DISPLAY" -window "$WID" -frame "$CHECK/windows-demo.png" 2>/dev/null || true
}

# The fields as `info` lists them and the dump's header line, against a table the Linux tool
# collected itself from the same simulated meter; the readings differ in time only.
same_layout_as_linux() {
  [ -n "$TABLE" ] || return 1
  local linux=$CHECK/linux.dbf
  "$HOST_TOOL" collect --port SIM --virtual-time --count 3 "$linux" >/dev/null || return 1
  local ours theirs
  ours=$("$HOST_TOOL" info "$TABLE" | grep -v -E "^(record count|header date):") || return 1
  theirs=$("$HOST_TOOL" info "$linux" | grep -v -E "^(record count|header date):") || return 1
  diff <(printf '%s\n' "$theirs") <(printf '%s\n' "$ours") || { echo "the layouts differ (< Linux, > Windows)"; return 1; }
  diff <("$HOST_TOOL" dump "$linux" | head -n 1) <("$HOST_TOOL" dump "$TABLE" | head -n 1) ||
    { echo "the dump headers differ"; return 1; }
  echo "the same layout as the Linux table:"; printf '%s\n' "$ours" | head -20
}

stop_ends() {
  [ -n "$TABLE" ] || return 1
  click 120 26
  sleep 2  # a reading already asked for may still come in
  local before after
  before=$(records "$TABLE")
  sleep 3  # more than two reading intervals
  after=$(records "$TABLE")
  echo "records after Stop: $before, 3 s later: $after"
  [ "$before" -eq "$after" ]
}

mode_dialog_opens() {
  click 282 26
  local dialog
  dialog=$(timeout 20 xdotool search --sync --onlyvisible --name "^$MODE_TITLE\$" | head -n 1)
  [ -n "$dialog" ] || { echo "no window '$MODE_TITLE' within 20 s"; return 1; }
  echo "mode dialog $dialog"
  xdotool windowactivate --sync "$dialog" key Escape
  wait_for 10 bash -c "! xdotool search --onlyvisible --name '^$MODE_TITLE\$' >/dev/null"
}

save_writes_workbook() {
  click 723 26
  local dialog
  dialog=$(timeout 20 xdotool search --sync --onlyvisible --name "^$SAVE_TITLE\$" | head -n 1)
  [ -n "$dialog" ] || { echo "no window '$SAVE_TITLE' within 20 s"; return 1; }
  # The dialog opens in the data folder with the name field focused.
  xdotool windowactivate --sync "$dialog" type --delay 50 grid
  xdotool key --window "$dialog" Return
  wait_for 20 test -s "$CHECK/grid.xls" || { echo "no grid.xls within 20 s"; ls "$CHECK"; return 1; }
  ls -l "$CHECK/grid.xls"
  # An XML Spreadsheet: the header row and at least one reading.
  grep -q "<Workbook" "$CHECK/grid.xls" || { echo "grid.xls is not a workbook"; return 1; }
  [ "$(grep -o "<Row" "$CHECK/grid.xls" | wc -l)" -ge 2 ] || { echo "grid.xls holds no reading"; return 1; }
}

geometry_kept() {
  xdotool windowsize --sync "$WID" 900 600 || return 1
  sleep 1
  xdotool windowactivate --sync "$WID" key ctrl+q
  local _
  for _ in $(seq 150); do
    kill -0 "$DEMO_PID" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$DEMO_PID" 2>/dev/null; then
    echo "the program is still running 30 s after Ctrl+Q"; return 1
  fi
  DEMO_PID=
  [ -f "$CHECK/INI.ini" ] || { echo "no INI.ini"; return 1; }
  grep -E "^MainForm_(Width|Height|Left|Top)=" "$CHECK/INI.ini"
  grep -qx "MainForm_Width=900" <(tr -d '\r' <"$CHECK/INI.ini") &&
    grep -qx "MainForm_Height=600" <(tr -d '\r' <"$CHECK/INI.ini")
}

step "ionlog-demo.exe shows its window" window_appears
step "Start logs into Data DD mm yyyy hh nn ss/DATA 1.DBF" start_logs
step "the table has the Linux table's layout" same_layout_as_linux
step "Stop ends the logging" stop_ends
step "the mode dialog opens" mode_dialog_opens
step "Save writes the workbook" save_writes_workbook
step "INI.ini keeps the size after Ctrl+Q" geometry_kept

echo "${#passed[@]} passed, ${#failed[@]} failed"
for name in "${failed[@]}"; do echo "FAIL  $name"; done
[ "${#failed[@]}" -eq 0 ]
