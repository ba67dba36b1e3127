# shellcheck shell=bash disable=SC2154
# A case of tests/windows/run.sh, which sources it with its variables and the
# helpers of tests/windows/lib.sh.

# The demo's console twin (typed as "updater-demo" in cmd it comes first):
# built for the console, so shells wait for it and see its status.
flash_windows=$(winepath -w "$flash")
rm -f "$flash"
check "updater-demo.com is a console program" \
  bash -c "x86_64-w64-mingw32-objdump -p '$build/bin/updater-demo.com' | grep -q 'Subsystem.*(Windows CUI)'"
out=$(wine "$build/bin/updater-demo.com" --delay 0 --flash-out "$flash_windows" --update --port K4x 2>&1); rc=$?
check "the demo's command line completes the update (status $rc)" \
  bash -c '[ "$1" -eq 0 ] && grep -qF "$3" <<<"$2"' _ "$rc" "$out" "$text_completed"
check "the device's flash holds the four images" flash_holds_images
log=$(sed -n 's/^Update log: //p' <<<"$out" | tr -d '\r')
check "the update log is in %LOCALAPPDATA%\\yorl-updater" \
  bash -c 'f=$(winepath -u "$1" 2>/dev/null) && case "$f" in */AppData/Local/yorl-updater/update-*.log) grep -q "end: completed" "$f";; *) false;; esac' _ "$log"
