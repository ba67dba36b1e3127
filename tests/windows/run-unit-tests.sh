#!/usr/bin/env bash
# The unit tests, cross-built for Windows (build-windows/bin/updater_tests.exe),
# run as a Windows program under Wine: every test both platforms share and the
# Windows parts' own (the log file's wide-name calls, MD5 through CNG, the
# console's width, modes and UTF-16 text, the console's Ctrl-C events, the
# program found beside its images from a non-ASCII folder). Needs
# tools/build-windows.sh to have run.
#
# usage: tests/windows/run-unit-tests.sh [build-windows folder] [gtest options...]
set -u
cd "$(dirname "$0")/../.." || exit 1
build=$(realpath "${1:-build-windows}")
shift || true
if [ -z "${DISPLAY:-}" ]; then
  exec tests/app/own_display.sh "$0" "$build" "$@"
fi
tests=$build/bin/updater_tests.exe
[ -f "$tests" ] || { echo "windows unit tests: $tests is missing (tools/build-windows.sh builds it)"; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all LANG=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
cleanup() { wineserver -k 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

wineboot -i >/dev/null 2>&1 && wineserver -w
# Xvfb has no window manager. Wine waits up to 2 s for one at every managed
# window it hides or destroys (its X11 driver), which turns each window test
# into a wait; unmanaged windows are what a desktop without one has.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w

# A terminal for the console tests and the console's Ctrl-C: a console
# program started from one gets a Wine console bound to it (as a Windows
# console program gets its console window). Its output goes to a file.
log=$work/tests.log
args=$(printf ' %q' "$@")
( cd "$build/bin" && script -qec "wine ./updater_tests.exe$args >'$log' 2>&1" /dev/null >/dev/null ); rc=$?
tr -d '\r' <"$log"
echo "windows unit tests: status $rc"
exit "$rc"
