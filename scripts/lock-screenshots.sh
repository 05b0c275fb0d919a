#!/usr/bin/env bash
# Saves the options dialog's Lock page and the locked screen into
# docs/screenshots/, under a virtual X display with a window manager
# (openbox) and a system tray (trayer), the desktop's lock signals coming
# from the stand-in services of the lock bus test.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -d build ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target lock_bus_test KBE3235
mkdir -p docs/screenshots
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  openbox & wm=$!
  trayer --edge top --align right --widthtype request --height 24 & tray=$!
  sleep 1
  status=0
  KH_SCREENSHOTS=docs/screenshots QT_QPA_PLATFORM=xcb ./build/bin/lock_bus_test screenshots || status=$?
  kill $tray $wm
  exit $status'
