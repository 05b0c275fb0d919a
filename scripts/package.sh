#!/usr/bin/env bash
# Builds the Debian packages of Keyhaven from a build directory (default
# build/): <build>/packages/keyhaven_<version>_<arch>.deb (the program, its
# engine and store, the desktop entry, file type, metadata and icons) and
# keyhaven-dev_<version>_<arch>.deb (the engine's header, pkg-config file,
# reference and example). Install with: apt install ./keyhaven_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target keyhaven KBE3235 khstore
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$PWD/packages")
ls "$build"/packages/*.deb
