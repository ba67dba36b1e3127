#!/bin/bash
# usb-midi-rig.sh - boot a throw-away QEMU guest (Debian kernel 6.1, ALSA sequencer),
# build a USB MIDI gadget there (dummy_hcd + libcomposite + f_midi) that the
# guest's own snd-usb-audio enumerates as a USB MIDI device, and run COMMAND in
# the guest (as root, in the current directory) with these variables set:
#   HOST_CARD HOST_RAWMIDI HOST_SEQ HOST_PROC   the USB MIDI device as a desktop
#       app sees it: snd-usb-audio card, rawmidi hw:X,0,0, sequencer port C:P
#       (snd-seq-midi), /proc/asound/cardX/midi0
#   GADGET_CARD GADGET_RAWMIDI GADGET_SEQ       the device's own side (f_midi)
#
# usage: usb-midi-rig.sh [-S high|full] [-O BYTES] [-L BUFLEN] [-Q QLEN] [-G N] [-t SECS] [-v] [--] COMMAND [ARG...]
#   -S   USB speed of the dummy link (default high; full = 64-byte packets)
#   -O   snd-seq-midi output_buffer_size (modprobe.d option; default 4096)
#   -L/-Q f_midi buflen/qlen (default: wMaxPacketSize (512 high, 64 full) / 32)
#   -G   N gadgets at once, each on its own device controller (default 1; the
#        n-th's variables end in _n: HOST_SEQ_2, GADGET_RAWMIDI_2, ...)
#   -t   kill the guest after SECS (default 300)     -v  print the guest console
# Host packages: qemu-system-x86 linux-image-amd64 (Debian kernel 6.1 + modules),
#   busybox-static cpio kmod xz-utils alsa-utils (tests/e2e/install-vm-packages.sh installs them).
# This folder is shared read-write into the guest; the current directory too.
# Exit status: COMMAND's; 124 timeout; 125 VM or gadget setup failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
envs=() vmopts=() timeout_s=300
while getopts "S:O:L:Q:G:t:vh" o; do
  case $o in
    S) envs+=(-e "RIG_SPEED=$OPTARG") ;;  O) envs+=(-e "RIG_OBUF=$OPTARG") ;;
    L) envs+=(-e "RIG_BUFLEN=$OPTARG") ;; Q) envs+=(-e "RIG_QLEN=$OPTARG") ;;
    G) envs+=(-e "RIG_GADGETS=$OPTARG") ;;
    t) timeout_s=$OPTARG ;; v) vmopts+=(-v) ;;
    *) sed -n '2,/^set -e/p' "$0" | sed 's/^# \{0,1\}//;$d' >&2; exit 125 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- sh -c 'amidi -l; aconnect -l; env | grep -E "^(HOST|GADGET)_" | sort'
shares=(-s "$here"); [ "$(pwd)" = "$here" ] || shares+=(-s "$(pwd)")
# VMIDI_KERNEL: run-in-alsa-vm.sh picks the newest /boot/vmlinuz-* by default
exec "$here/run-in-alsa-vm.sh" -V 0 -T 1 -t "$timeout_s" "${vmopts[@]}" "${shares[@]}" "${envs[@]}" \
  -- bash "$here/usb-midi-gadget-up.sh" "$@"
