#!/usr/bin/env bash
# Builds the Windows program on Debian with MinGW-w64, and its installer:
#   build-windows/bin/YorlUpdater.exe   the window (and the command line)
#   build-windows/bin/YorlUpdater.com   its console twin (see cmake/WindowsConsoleTwin.cmake)
#   build-windows/bin/updater-demo.exe  the demo on an emulated device
#   build-windows/bin/*.BIN             the firmware images, beside the program
#   build-windows/yorl-updater-VERSION-win64.exe  the installer (NSIS)
# Installs what it needs with apt; libpng and libjpeg for MinGW are built once
# from Debian's source packages and kept in build-windows/deps/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh windows
tools/windows/build-image-libs.sh build-windows/deps
cmake --preset windows >/dev/null
cmake --build build-windows
(cd build-windows && cpack -G NSIS >/dev/null)
ls -l build-windows/yorl-updater-*-win64.exe
