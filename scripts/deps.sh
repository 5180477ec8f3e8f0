#!/bin/bash
# Installs the Debian packages the build needs; does nothing when they are there.
set -e
PKGS=(build-essential cmake ninja-build pkg-config clang lld clang-format clang-tidy
      libsdl2-dev liblzo2-dev libfreetype-dev libfontconfig-dev fonts-arphic-uming
      libgtest-dev libgmock-dev libbenchmark-dev libmpg123-dev
      libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
      libpng-dev libpixman-1-dev python3
      xvfb openbox xdotool x11-utils x11-apps)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
