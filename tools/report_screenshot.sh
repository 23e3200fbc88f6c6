#!/usr/bin/env bash
# Saves a picture of the first page of the chart window's PDF report as docs/report-page.png:
# ionlog-screenshot writes the report of the chart's sample table (offscreen), and poppler's
# pdftoppm renders its first page at 60 dots per inch.
#   tools/report_screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath "${1:-build}")
cmake --build "$build_dir" --target ionlog-screenshot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build_dir/ionlog-screenshot" --report-sample "$work/report.pdf"
mkdir -p docs
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/report.pdf" docs/report-page
echo "docs/report-page.png"
