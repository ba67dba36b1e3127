#!/usr/bin/env bash
# Runs tests/windows/run-midi.sh inside a throw-away QEMU guest that has the
# ALSA sequencer (this machine's kernel has no sound support). Wine comes from
# this machine (the guest sees its files); the Wine prefix is made here, where
# it takes seconds instead of minutes under the guest's software emulation.
# Needs build/ (tools/test.sh) and build-windows/ (tools/build-windows.sh), or
# the builds named by LINUX_BUILD and WINDOWS_BUILD (see run-midi.sh, which
# also reads SKIP_PACED_ROW); VM_CEILING (default 1800) is the guest's
# ceiling in seconds.
set -euo pipefail
cd "$(dirname "$0")/../.."
tests/e2e/install-vm-packages.sh
windows_build=${WINDOWS_BUILD:-build-windows}
prefix=$PWD/$windows_build/wine-prefix
rm -rf "$prefix"
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
WINEPREFIX=$prefix wineserver -w
# Without SMAP and FSGSBASE: under the guest's software emulation Wine's
# return to user mode (iretq from its own stack) faults with SMAP on, and its
# threads crash now and then with FSGSBASE on (both seen here; neither on
# this machine's own CPU).
export VMIDI_CPU=${VMIDI_CPU:-max,-smap,-fsgsbase}
status=0
tests/vm/run-in-alsa-vm.sh -x -V 0 -T 1 -t "${VM_CEILING:-1800}" -e "WINEPREFIX=$prefix" \
  -e "LINUX_BUILD=${LINUX_BUILD:-build}" -e "WINDOWS_BUILD=$windows_build" -e "SKIP_PACED_ROW=${SKIP_PACED_ROW:-}" \
  -- tests/windows/run-midi.sh || status=$?
rm -rf "$prefix"
exit $status
