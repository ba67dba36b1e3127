# shellcheck shell=bash disable=SC2154,SC2034  # the variables of the cases after it
# A case of tests/windows/run.sh, which sources it with its variables and the
# helpers of tests/windows/lib.sh.

# The installer installs silently into a new Wine prefix: the program, its
# console twin, the images beside them, the Start menu and the uninstaller.
check "a new Wine prefix is made" wineboot -i
wineserver -w
path_before=$(machine_path)   # what the uninstaller must leave (90-uninstall.sh)

# NSIS takes /D= last and unquoted, spaces and all; cmd passes the line on as
# it stands (wine alone would quote the argument).
install_silently() { wine cmd /c "$(winepath -w "$installer") /S /D=$install_folder" && wineserver -w; }
check "the installer installs silently (/S)" install_silently
for file in YorlUpdater.exe YorlUpdater.com Uninstall.exe; do
  check "$file is installed" test -f "$program_dir/$file"
done
for image in "${image_files[@]}"; do
  check "the image $image is installed beside the program" cmp -s "$images/$image" "$program_dir/$image"
done
shortcut="$start_menu/Yorl K4x Updater.lnk"
check "the Start menu has the program" test -f "$shortcut"
check "the Start-menu entry starts YorlUpdater.exe" grep -aq 'YorlUpdater\.exe' "$shortcut"
check "the uninstaller is registered" bash -c "wine reg query '$uninstall_key' /v DisplayName | grep -q '$window_title'"
