#!/usr/bin/env bash
# Installs the Debian packages Keyhaven needs to build, test and run.
# Safe to run repeatedly: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-svg-dev qt6-qpa-plugins fonts-dejavu-core
  libsqlcipher-dev libsodium-dev libargon2-dev libicu-dev
  libgtest-dev libzxcvbn-dev
  clang libclang-rt-14-dev
  xvfb xauth openbox trayer xdotool
  dbus-daemon python3-dbus python3-gi
  fonts-liberation2 poppler-utils
  desktop-file-utils appstream shared-mime-info libglib2.0-bin file groff-base librsvg2-bin
  keepassxc
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
