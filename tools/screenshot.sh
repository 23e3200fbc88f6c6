#!/usr/bin/env bash
# Builds ionlog-screenshot in an existing build folder (default: build) and saves a picture of
# the main window with a sample table as docs/main-window.png, rendered on Xvfb.
#   tools/screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
cmake --build "$build_dir" --target ionlog-screenshot
mkdir -p docs
xvfb-run -a -s "-screen 0 1280x800x24" \
  env QT_QPA_PLATFORM=xcb "$build_dir/ionlog-screenshot" docs/main-window.png
echo "docs/main-window.png"
