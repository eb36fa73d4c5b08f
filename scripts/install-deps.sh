#!/usr/bin/env bash
# Installs what building and testing the magazine needs on Debian 12.
# Does nothing when everything is already there.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  console-data
  libopenmpt-dev libxmp-dev
  xvfb xauth
  dosbox xdotool nasm x11-xserver-utils
  emscripten
  chromium chromium-driver python3-selenium
  clang-16 libclang-rt-16-dev llvm-16
  pandoc lintian desktop-file-utils appstream
  tidy
  imagemagick sox
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  # The packages named, without what they only recommend: a fresh Debian 12
  # (debootstrap) passed every test with them, and the install took about a
  # fifth less (447 packages and 431 MB instead of 578 and 526 MB).
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
