#!/usr/bin/env bash
# Runs tests/e2e/run.sh inside a throw-away QEMU guest that has the ALSA
# sequencer, for machines (like CI's) whose kernel has no sound support.
# Needs a build in build/ (tools/test.sh) and ../shared/tools/run-in-alsa-vm.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
vm=../shared/tools/run-in-alsa-vm.sh
[ -x "$vm" ] || { echo "e2e: $vm not found" >&2; exit 1; }

# The guest boots Debian's kernel and sees this machine's files read-only.
packages=(qemu-system-x86 linux-image-amd64 busybox-static cpio kmod xz-utils alsa-utils xvfb xdotool)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# One virtual MIDI client besides the emulator: the sequencer's "Midi Through".
exec "$vm" -x -V 0 -T 1 -t 900 -- tests/e2e/run.sh build
