#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the app need, plus
# those of the named extra sets:
#   windows  the Windows build and its tests under Wine
#   vm       the QEMU guests of the end-to-end tests (tests/vm/)
#   load     stress-ng, for tools/under-load.sh
#   clang    clang with its libFuzzer (the AddressSanitizer build with the fuzz
#            targets), clang-tidy and clang-format (the checks of our code)
# Idempotent: does nothing when everything is there already. A fresh machine
# often runs its own package updates first: this waits for the package
# manager's lock (up to 15 minutes) instead of failing at once.
#
# usage: tools/install-deps.sh [windows] [vm] [load] [clang]
set -euo pipefail

packages=(
  juce-modules-source cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
  libxcursor-dev libxrender-dev libxcomposite-dev libpng-dev libjpeg-dev zlib1g-dev libssl-dev libutfcpp-dev libicu-dev libfontconfig-dev
  xvfb xauth xdotool imagemagick x11-utils fonts-dejavu-core fonts-liberation2 fonts-noto-cjk fonts-symbola valgrind
  dpkg-dev file desktop-file-utils appstream lintian patch
  jq ansible-core tmux openbox procps
)
for set in "$@"; do
  case $set in
    # wine64 holds Wine itself; the commands wine, wineboot and wineserver on
    # PATH come from the package wine. googletest: GoogleTest's sources, built
    # for Windows with the tests.
    windows) packages+=(g++-mingw-w64-x86-64-posix mingw-w64 mingw-w64-tools libz-mingw-w64-dev nsis googletest
                        wine wine64 tesseract-ocr tesseract-ocr-eng tmux) ;;
    # tesseract: the end-to-end tests read what a list shows off the screen.
    vm) packages+=(qemu-system-x86 linux-image-amd64 busybox-static cpio kmod xz-utils alsa-utils
                   tesseract-ocr tesseract-ocr-eng) ;;
    load) packages+=(stress-ng) ;;
    # python3 for tools/format_check.py, which compares clang-format's output,
    # and the checker of tools/shellcheck.sh.
    clang) packages+=(clang libclang-rt-dev clang-tidy clang-format python3 shellcheck) ;;
    *) echo "install-deps: unknown package set '$set' (windows, vm, load, clang)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
lock_wait=900
apt_get() {
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=$lock_wait "$@"
}
echo "Installing: ${missing[*]}" >&2
# apt-get update takes the lists' lock, which DPkg::Lock::Timeout does not
# cover: wait for whoever holds it (apt's daily timer, unattended-upgrades).
end=$((SECONDS + lock_wait))
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
until apt_get update -qq 2>"$errors"; do
  if ! grep -qi 'lock' "$errors" || [ $SECONDS -ge $end ]; then
    cat "$errors" >&2; exit 1
  fi
  echo "install-deps: waiting for the package manager's lock" >&2
  sleep 5
done
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
