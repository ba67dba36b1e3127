#!/usr/bin/env bash
# The Windows build under Wine on this machine, as a user meets it: the
# installer installs silently into a new Wine prefix; the installed program
# prints its version and help through its console twin and shows its window
# with the images' total on the byte counter and no box; the demo updates its
# emulated device to its success box in the window and on the
# command line (the flash compared with the images), and a device not in its
# update mode ends with its box, over which the program quits with status 0;
# Ctrl-C in a console interrupts a command-line update (status 130) and quits
# the window (status 0); typed by name from another folder in cmd (the
# installer put its folder into PATH) the program and the demo run; the
# uninstaller removes what was installed, its PATH entry too; /NOPATH leaves
# PATH alone. This machine has no MIDI: the
# update over Wine's MIDI runs in the ALSA guest (tests/windows/run-midi.sh).
# Needs tools/build-windows.sh to have run; texts on screen are read with
# tesseract.
#
# The cases are tests/windows/cases/NN-what.sh, run in the order of their
# names with this script's variables and the helpers of tests/windows/lib.sh;
# each one after the first stands on the install of 10-install.sh, and
# 90-uninstall.sh takes it away again.
#
# usage: tests/windows/run.sh [build-windows folder]
#   SCREENSHOT=FILE  also keep the installed program's window as a PNG
#   WINDOWS_CASES=PATTERN runs only the cases whose names match ("10-*", "[14]0-*")
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -u
cd "$(dirname "$0")/../.." || exit 1
build=$(realpath "${1:-build-windows}")
if [ -z "${DISPLAY:-}" ]; then
  exec tests/app/own_display.sh "$0" "$build"
fi

. tests/support/checks.sh
# The window's layout and title, as the (Linux) build writes them.
load_program_facts build/bin || exit 1

installer=$build/yorl-updater-$package_version-win64.exe
images=$build/bin
[ -f "$installer" ] || { echo "windows: $installer is missing (tools/build-windows.sh builds it)"; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# A user whose name has spaces and non-ASCII letters (Wine names the profile
# folder after $USER when it makes the prefix), and a Unix locale that carries
# such names to and from Wine.
export USER="Jürgen Müller" LANG=C.UTF-8
# No Mono or Gecko prompts; no sound hardware here, so no ALSA driver either
# (it would only print ALSA's complaints: there is no MIDI to find).
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
# Installed into a folder whose name has spaces and non-ASCII letters too.
# shellcheck disable=SC2034  # the cases'
install_folder='C:\Werkzeuge für Müller\Yorl K4x Updater'
# shellcheck disable=SC2034
program_dir="$WINEPREFIX/drive_c/Werkzeuge für Müller/Yorl K4x Updater"
# shellcheck disable=SC2034
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$window_title"
passed=0 failed=0 app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export TEST_ARTIFACTS=${TEST_ARTIFACTS:-$build/test-artifacts/windows}
# shellcheck disable=SC2034
total=$(cd "$images" && cat "${image_files[@]}" | wc -c)   # the bytes of the images
flash=$work/flash.bin   # the demo's emulated flash
tmux_socket=windows-test-$$

# shellcheck source=tests/windows/lib.sh
. tests/windows/lib.sh

for case_file in tests/windows/cases/${WINDOWS_CASES:-*}.sh; do
  [ -f "$case_file" ] || { echo "windows: no case tests/windows/cases/${WINDOWS_CASES:-*}.sh"; exit 1; }
  case_started=$SECONDS
  # shellcheck source=/dev/null
  . "$case_file"
  echo "windows: $(basename "$case_file" .sh) took $((SECONDS - case_started)) s"
done

printf "windows: "; finish

