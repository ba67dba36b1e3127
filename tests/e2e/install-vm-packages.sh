#!/usr/bin/env bash
# Installs what the QEMU guests of the end-to-end tests need on the host
# (the guest boots Debian's kernel and sees the host's files read-only).
# Idempotent: does nothing when everything is there.
set -euo pipefail
packages=(qemu-system-x86 linux-image-amd64 busybox-static cpio kmod xz-utils alsa-utils xvfb xdotool)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
