# shellcheck shell=bash disable=SC2154
# A case of tests/windows/run.sh, which sources it with its variables and the
# helpers of tests/windows/lib.sh.

# The uninstaller removes what was installed, its PATH entry too; a silent
# install with /NOPATH leaves PATH alone.
uninstall() { wine "$program_dir/Uninstall.exe" /S && wineserver -w; }
check "the uninstaller runs silently (/S)" uninstall
check "the program's folder is gone" test ! -e "$program_dir"
check "the Start-menu entry is gone" test ! -e "$start_menu"
check "the uninstaller is unregistered" bash -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"
check "nothing of the vendor's is left in the registry" bash -c "! wine reg query 'HKLM\\Software\\Yorl' >/dev/null 2>&1"
check "the program's folder is out of PATH again" bash -c '! grep -qF "\Yorl K4x Updater" <<<"$1"' _ "$(machine_path)"
check "PATH is as it was before the install" test "$(machine_path)" = "$path_before"

# A silent install can leave PATH alone.
other_folder='C:\Another Place'
check "an install with /NOPATH installs" \
  bash -c 'wine cmd /c "$(winepath -w "$1") /S /NOPATH /D=$2" && wineserver -w' _ "$installer" "$other_folder"
check "and leaves PATH as it was" test "$(machine_path)" = "$path_before"
wine "$WINEPREFIX/drive_c/Another Place/Uninstall.exe" /S; wineserver -w
