# shellcheck shell=bash disable=SC2154
# A case of tests/windows/run.sh, which sources it with its variables and the
# helpers of tests/windows/lib.sh.

# The installer put the program's folder into every user's PATH (a silent
# machine-wide install takes the options page's default).
check "the install added its folder to every user's PATH" \
  bash -c 'grep -qF "\Yorl K4x Updater" <<<"$1"' _ "$(machine_path)"
wine cmd /c 'cd /d C:\users && YorlUpdater --version' >"$work/out" 2>/dev/null; rc=$?
out=$(tr -d '\r' <"$work/out")
check "YorlUpdater typed by name in another folder runs in cmd (status $rc)" \
  test "$rc-$out" = "0-$version_line"
# The demo is not installed: its build folder goes into the user's PATH by the
# installed YorlUpdaterPath, as the installer does for a single user.
demo_folder=$(winepath -w "$build/bin")
check "YorlUpdaterPath adds a folder to the user's PATH" wine "$program_dir/YorlUpdaterPath.exe" add user "$demo_folder"
wine cmd /c 'cd /d C:\users && updater-demo --delay 0 --update --port K4x' >"$work/out" 2>&1; rc=$?
out=$(tr -d '\r' <"$work/out")
check "the demo typed by name updates its device (status $rc)" \
  bash -c '[ "$1" -eq 0 ] && grep -qF "$3" <<<"$2"' _ "$rc" "$out" "$text_completed"
check "and prints its log's path readably" \
  bash -c 'grep -qF "Update log: C:\users\Jürgen Müller\AppData\Local\yorl-updater\update-" <<<"$1"' _ "$out"
check "YorlUpdaterPath takes the folder out again" wine "$program_dir/YorlUpdaterPath.exe" remove user "$demo_folder"
out=$(wine cmd /c 'cd /d C:\users && updater-demo --version' 2>&1 | tr -d '\r')
check "after which the demo is no longer found by name" bash -c '! grep -q "^YORL" <<<"$1"' _ "$out"
wineserver -k 2>/dev/null
