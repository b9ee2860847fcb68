#!/usr/bin/env bash
# ./run screenshots calls this with the build folder. Makes the demo's folder
# (two simulated loggers, their logs downloaded; tools/demo.sh) and, on an Xvfb
# screen of 1920x1080, runs qvx-screenshots on it: PNGs of the main window on
# each page at 1366x768 and 1920x1080, every menu open, the about box, the
# header editor, the message window, a save dialog and the tiles' second page
# of a 20-logger site, saved into docs/.
set -euo pipefail
build="${1:?usage: tools/screenshots/screenshots.sh BUILD_DIR}"
top="$(cd "$(dirname "$0")/../.." && pwd)"
out="$top/docs"
mkdir -p "$out"
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY \
    DEMO_PROGRAM="$build/tools/qvx-screenshots" QVX_SCREENSHOTS_DIR="$out" \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$top/tools/demo.sh" "$build"
# With a window manager (title bars, placement), as a user sees the windows.
with_wm='openbox >/dev/null 2>&1 & wm=$!; sleep 0.5; "$@"; rc=$?; kill "$wm"; exit "$rc"'
# The communication window's pages filled from the simulator, on a
# 1366x768 screen: negative limits read "-10", the period group and the
# status bar are on the screen.
xvfb-run -a -s "-screen 0 1366x768x24" bash -c "$with_wm" _ "$build/tools/config_screenshots" "$out"
# The printed month table, as the PDF the printer gets, turned into a picture.
( cd "$top/tests/viewer" && QVX_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=offscreen \
    "$build/tests/viewer/test_viewer_ui" --gtest_filter='*PrintedTable*' >/dev/null )
pdftoppm -r 100 -png -singlefile "$out/printed-table.pdf" "$out/printed-table"
rm -f "$out/printed-table.pdf"
# The online monitor with two simulated loggers live.
( cd "$top/tests/monitor" && QVX_SCREENSHOT_DIR="$out" xvfb-run -a -s "-screen 0 1400x900x24" \
    "$build/tests/monitor/test_monitor_ui" --gtest_filter='*Screenshot*' )
echo "screenshots in $out"
