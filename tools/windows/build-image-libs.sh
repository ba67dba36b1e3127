#!/usr/bin/env bash
# Cross-builds libpng and libjpeg-turbo for MinGW-w64 from Debian's own source
# packages (Debian has MinGW zlib but not these two, and its JUCE package has
# JUCE's bundled copies removed). Installs into PREFIX; a stamp naming the
# versions makes a second run a no-op.
#   tools/windows/build-image-libs.sh PREFIX
set -euo pipefail
prefix=$(realpath -m "$1")
stamp="$prefix/.built"   # names the source packages it was built from
[ -f "$stamp" ] && exit 0

here=$(cd "$(dirname "$0")" && pwd)
work="$prefix.src"
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$prefix"

# A private deb-src list and package lists, so the system's apt sources are
# left as they are. The archive is the one the system already uses.
mirror=$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
         | grep -E '^(URIs:|deb )' | grep -o -E 'https?://[^ ]*/debian/?( |$)' | head -n1 | tr -d ' ' || true)
mirror=${mirror:-http://deb.debian.org/debian}
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" > "$work/apt/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/none"
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o APT::Sandbox::User=root -q)
apt-get "${apt_options[@]}" update >/dev/null
(cd "$work" && apt-get "${apt_options[@]}" source libpng1.6 libjpeg-turbo >/dev/null)

toolchain=(-DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
           -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR= -G Ninja)

cmake -S "$work"/libpng1.6-*/ -B "$work/png-build" "${toolchain[@]}" \
      -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
      -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include >/dev/null
cmake --build "$work/png-build" --target install >/dev/null

cmake -S "$work"/libjpeg-turbo-*/ -B "$work/jpeg-build" "${toolchain[@]}" \
      -Wno-dev -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
cmake --build "$work/jpeg-build" --target install >/dev/null
# JUCE's JPEG loader defines JPEG_INTERNALS and so needs jpegint.h, which is
# not installed. And it includes jconfig.h inside its own namespace after
# windows.h: the Windows jconfig.h declares `boolean` only when rpcndr.h has
# not been read, so JUCE's copy must declare it unconditionally.
cp "$work"/libjpeg-turbo-*/jpegint.h "$prefix/include/"
sed -i -e 's|^#ifndef __RPCNDR_H__.*$|#if 1  /* always: see tools/windows/build-image-libs.sh */|' "$prefix/include/jconfig.h"
grep -q 'typedef unsigned char boolean;' "$prefix/include/jconfig.h"

(cd "$work" && ls ./*.dsc) > "$stamp"
rm -rf "$work"
