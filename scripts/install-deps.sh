#!/bin/bash
# Installs the Debian 12 packages the program and its tests need (as root, or
# through sudo). Skips apt when everything is present already.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # libraries
  libwebkit2gtk-4.1-dev libgstreamer1.0-dev libgtk-3-dev nlohmann-json3-dev libbrotli-dev libicu-dev
  libjpeg62-turbo-dev libpng-dev libgif-dev libtiff-dev libtag1-dev
  libmicrohttpd-dev libcurl4-openssl-dev libarchive-dev libssl-dev zlib1g-dev libegl-dev libx11-dev
  libseccomp-dev
  # media playback in the engine
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-gl
  # tests (libexif: the reference the EXIF reader is held to)
  libexif-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth dbus dbus-x11 xdotool x11-utils xclip openbox wmctrl
  imagemagick ffmpeg webkit2gtk-driver python3 openssl desktop-file-utils
  # the video output test holds an engine thread with a debugger
  gdb
  # benchmarks: bench/window_watch.c presses keys through XTest
  libxtst-dev
)

# The page builds with the machine's Node.js (20 or later); without one, take Debian's.
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
