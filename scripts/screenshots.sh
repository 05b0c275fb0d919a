#!/usr/bin/env bash
# Saves a picture of every window of the program's shell into
# docs/screenshots/, taken under a virtual X display (Xvfb) over a real
# password database file made for the purpose.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -d build ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target keyhaven_screenshots feature_screenshots keyhaven_palette_screenshots KBE3235
mkdir -p docs/screenshots
xvfb-run -a -s "-screen 0 1024x768x24" ./build/bin/keyhaven_screenshots docs/screenshots
# The feature windows (generator, find, expired, password health) and the
# first page of the health report.
xvfb-run -a -s "-screen 0 1024x768x24" ./build/bin/feature_screenshots docs/screenshots
# The main window, Help, the log and Options in a dark Fusion palette, and at
# twice the scale.
xvfb-run -a -s "-screen 0 1024x768x24" ./build/bin/keyhaven_palette_screenshots docs/screenshots dark dark
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2048x1536x24" ./build/bin/keyhaven_palette_screenshots docs/screenshots scale2
# The import preview and summary, the export window and its warning, taken by
# their test as it drives them.
cmake --build build -j2 --target import_export_window_test KBE3235
KH_SCREENSHOTS=docs/screenshots xvfb-run -a -s "-screen 0 1024x768x24" ./build/bin/import_export_window_test
