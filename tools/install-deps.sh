#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the app need;
# with "windows" also those of the Windows build and its tests under Wine.
# Idempotent: does nothing when everything is there already.
set -euo pipefail

packages=(
  juce-modules-source cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
  libxcursor-dev libxrender-dev libxcomposite-dev libpng-dev libjpeg-dev zlib1g-dev libssl-dev
  xvfb xauth xdotool imagemagick x11-utils fonts-dejavu-core fonts-liberation2 valgrind
  dpkg-dev file desktop-file-utils appstream lintian
)
if [ "${1:-}" = windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix mingw-w64 mingw-w64-tools libz-mingw-w64-dev nsis wine64
             tesseract-ocr tesseract-ocr-eng tmux)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
