# shellcheck shell=bash disable=SC2154
# A case of tests/windows/run.sh, which sources it with its variables and the
# helpers of tests/windows/lib.sh.

# The installed program's command line through its console twin: --version,
# --help, wrong options, an update without a MIDI port; and the window
# program's own output.
# Windows text output ends its lines with CR LF.
wine "$program_dir/YorlUpdater.com" --version >"$work/out" 2>/dev/null; rc=$?
out=$(tr -d '\r' <"$work/out")
check "--version prints the version (status $rc)" \
  test "$rc-$out" = "0-$version_line"
out=$(wine "$program_dir/YorlUpdater.com" --help 2>/dev/null); rc=$?
check "--help prints the options and the Windows log folder (status $rc)" \
  bash -c '[ "$1" -eq 0 ] && grep -q -- "--update" <<<"$2" && grep -qF "%LOCALAPPDATA%\\yorl-updater\\" <<<"$2"' _ "$rc" "$out"
err=$(wine "$program_dir/YorlUpdater.com" --update --all --port K4x 2>&1 >/dev/null); rc=$?
check "wrong options are status 2 with a line on stderr (status $rc)" \
  bash -c '[ "$1" -eq 2 ] && grep -q -- "--all" <<<"$2"' _ "$rc" "$err"
wine "$program_dir/YorlUpdater.com" --update --port K4x >/dev/null 2>"$work/err"; rc=$?
check "an update without a MIDI port ends with status 8 ($rc)" test "$rc" -eq 8
out=$(wine "$program_dir/YorlUpdater.exe" --version 2>/dev/null | tr -d '\r')
check "the window program prints to where its output goes" \
  test "$out" = "$version_line"
