#!/usr/bin/env bash
# Saves a picture of the chart window as docs/chart-window.png: ionlog-screenshot writes the
# chart's sample table (two channels, each in pH and in mV), then ionlog runs on Xvfb under
# openbox, opens the table (Ctrl+O) and the chart (Ctrl+G), driven by xdotool, and ImageMagick's
# import takes the chart's real window with its frame.
#   tools/chart_screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath "${1:-build}")
cmake --build "$build_dir" --target ionlog ionlog-screenshot
work=$(mktemp -d)
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
pids=()
table="$work/DATA 1.DBF"
"$build_dir/ionlog-screenshot" --chart-sample "$table"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1400x1000x24 >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
(cd "$work" && QT_QPA_PLATFORM=xcb exec "$build_dir/ionlog") >/dev/null 2>&1 &
pids+=($!)
main=$(xdotool search --sync --pid "${pids[2]}" --name "Чтение" | head -1)
xdotool windowactivate --sync "$main"
xdotool key --window "$main" ctrl+o
sleep 2
xdotool type --delay 20 "$table"
xdotool key Return
sleep 2
xdotool key --window "$main" ctrl+g
chart=$(xdotool search --sync --name "^График$" | head -1)
xdotool windowsize "$chart" 1100 820
xdotool windowmove "$chart" 150 60
sleep 2
mkdir -p docs
import -frame -window "$chart" docs/chart-window.png
echo "docs/chart-window.png"
