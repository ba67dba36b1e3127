#!/usr/bin/env bash
# The Windows program under Wine over real MIDI: Wine's MIDI driver maps the
# ALSA sequencer's ports to Windows MIDI devices, so YorlUpdater.com
# (the console twin, the same program as YorlUpdater.exe) updates the Linux
# device emulator on its virtual sequencer ports; the emulator's flash must
# then hold the images. One failure row: a device not in its update mode ends
# with its box text and status 5. The same update by the Linux program on the
# same device gives the wall-time ratio of docs/performance.md.
# Needs the ALSA sequencer (CI runs it in the QEMU guest:
# tests/windows/run-midi-in-vm.sh), a Linux build in build/, a Windows build in
# build-windows/ and a Wine prefix in $WINEPREFIX.
# usage: tests/windows/run-midi.sh    exit status: 0 passed, 1 a failure, 77 no sequencer
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -u
cd "$(dirname "$0")/../.." || exit 1
[ -e /dev/snd/seq ] || { echo "windows-midi: no ALSA sequencer (/dev/snd/seq): skipped"; exit 77; }
[ -n "${WINEPREFIX:-}" ] || { echo "windows-midi: WINEPREFIX is not set"; exit 1; }
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0"
fi

emulator=build/bin/device-emulator
linux_app=build/bin/YorlUpdater
images=build-windows/bin
work=$(mktemp -d)
flash=$work/flash.bin
# Wine maps a program's file into memory, which the guest's shared folder
# (9p) does not do right: the program runs from the guest's own disk.
mkdir "$work/windows"
cp "$images"/YorlUpdater.com "$images"/*.BIN "$work/windows/"
windows_app=$work/windows/YorlUpdater.com
export XDG_STATE_HOME=$work/state
passed=0 failed=0 emulator_pid=
cleanup() {
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. tests/support/checks.sh
load_program_facts build/bin || exit 1

start_emulator() { # emulator options...
  rm -f "$flash" "$work/emulator.out"
  "$emulator" --flash-out "$flash" "$@" >"$work/emulator.out" 2>&1 &
  emulator_pid=$!
  wait_for 30 grep -q "ready" "$work/emulator.out"
}
stop_emulator() { kill -INT "$emulator_pid"; wait "$emulator_pid"; emulator_pid=; }


# Sets $input and $output: the Windows names of the emulator's port "K4x
# Emulator" in the --list sections. Wine names a device "client - port" (cut
# to 31 characters). One listing for both: a program started under Wine in
# the guest's software emulation takes many seconds.
windows_ports() {
  local list
  list=$(wine "$windows_app" --list 2>/dev/null | tr -d '\r')
  input=$(sed -n 's/^input: \(.*K4x Emulator\)  \[.*\]$/\1/p' <<<"$list" | head -n 1)
  output=$(sed -n 's/^output: \(.*K4x Emulator\)  \[.*\]$/\1/p' <<<"$list" | head -n 1)
}

ms_now() { date +%s%3N; }

# Runs YorlUpdater.com --update on a new emulator with these options; sets
# $input, $output, $rc, $out and $windows_ms, and leaves the emulator's flash
# in $work/flash.bin. The emulator comes first: Wine lists the sequencer's
# ports once, when a program first asks.
# In this guest (software emulation) Wine dies of SIGSEGV (139) in about a
# third of the runs as the process ends, mostly after the program's last line
# ("Update log: …"), and the program's status is lost. A core dump shows where:
# the main thread is in NtTerminateProcess, and Wine's ALSA MIDI notify thread
# ("winealsa_midi_notify", started when the MIDI driver loads and running
# whatever the program has open or closed) faults in Wine's system-call return
# path while the process is taken down: Wine's alone. (Letting the DLLs detach
# instead crashes in the same driver's unloading; see ApplicationStart::finish.)
# Rarely the input thread dies and the replies stop: the program's own waits
# then end it with a time-out (status 3, seen twice in a row on 2026-12-17,
# each time the reply to the update-mode request after the Identity reply had
# come); one that hangs past them is stopped after 600 s (a whole update takes
# under a minute here, several on a busy machine). Each way the update is made
# again on a new device, until the program's own status is seen, at most eight
# times: a fault of the program's own fails every attempt.
wine_update() { # emulator options...
  local attempt start
  for attempt in 1 2 3 4 5 6 7 8; do
    start_emulator "$@" || { rc="no emulator"; out=; return; }
    windows_ports
    start=$(ms_now)
    timeout 600 wine "$windows_app" --update --input "$input" --output "$output" >"$work/out" 2>&1; rc=$?
    windows_ms=$(($(ms_now) - start))
    out=$(tr -d '\r' <"$work/out")
    stop_emulator
    case $rc in
      139) echo "   note: Wine died of SIGSEGV (attempt $attempt, $(grep -q "^Update log: " <<<"$out" &&
                echo "after" || echo "before") the program's last line); made again on a new device" ;;
      124) echo "   note: no end within 600 s (attempt $attempt); made again on a new device" ;;
      3) echo "   note: the replies stopped (attempt $attempt: $(grep -m 1 -F "${text_timeout_1%%(*}" <<<"$out")); made again on a new device" ;;
      *) [ "$attempt" -gt 1 ] && echo "   status seen at attempt $attempt"; return 0 ;;
    esac
  done
}

# 1. A whole update through Wine's MIDI.
start_emulator --delay 0 && windows_ports && stop_emulator
check "Wine lists the emulator's ports (\"$input\" / \"$output\")" test -n "$input" -a -n "$output"
start=$(ms_now)
wine "$windows_app" --version >/dev/null 2>&1
startup_ms=$(($(ms_now) - start))   # the program started and ended under Wine, doing nothing
wine_update --delay 0
check "YorlUpdater.com --update completes over Wine's MIDI with status 0 ($rc)" \
  bash -c '[ "$1" = 0 ] && grep -qF "$3" <<<"$2"' _ "$rc" "$out" "$text_completed"
[ "$rc" = 0 ] || printf '%s\n' "$out" | tail -n 5 | sed 's/^/   /'
check "the emulator's flash holds the four images" flash_holds_images

# 2. The Linux program, same device, same guest: the wall-time ratio.
if start_emulator --delay 0; then
  start=$(ms_now)
  "$linux_app" --update --port "K4x Emulator" >/dev/null 2>&1; rc=$?
  linux_ms=$(($(ms_now) - start))
  stop_emulator
  check "the Linux program completes the same update (status $rc)" test "$rc" -eq 0
  if [ -n "${windows_ms:-}" ] && [ "$rc" -eq 0 ]; then
    echo "   whole update, wall time: Wine $windows_ms ms, Linux $linux_ms ms," \
         "ratio $(awk -v w="$windows_ms" -v l="$linux_ms" 'BEGIN { printf "%.2f", w / l }')"
    echo "   of which starting and ending the program under Wine (--version): $startup_ms ms"
  fi
fi

# 3. A device not in its update mode: its box text and status 5.
wine_update --delay 0 --not-in-update-mode
check "it ends with \"$text_not_in_update_mode\" and status 5 ($rc)" \
  bash -c '[ "$1" = 5 ] && grep -qF "$3" <<<"$2"' _ "$rc" "$out" "$text_not_in_update_mode"

echo "windows-midi: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
