#!/usr/bin/env bash
# The Debian package as a user gets it: built with cpack from this build,
# inspected (file list, Depends, desktop entry, AppStream data, lintian),
# unpacked with dpkg-deb into a temporary root and started from there under X:
# it must find its firmware images relative to itself, so its byte counter
# shows what the build tree's program shows. Run by ctest under Xvfb.
# usage: package_test.sh <build folder>
set -uo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok - $*"; }

# 1. Build the package.
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; exit 1; }
debs=("$work"/out/yorl-updater_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "no single yorl-updater_<version>_<arch>.deb"; exit 1; }
deb=${debs[0]}
[ "$(basename "$deb")" = "yorl-updater_2.00_$(dpkg --print-architecture).deb" ] \
  && ok "package $(basename "$deb")" || fail "package named $(basename "$deb")"

# 2. Its files: the program, its images, its desktop integration, nothing else.
dpkg-deb -x "$deb" "$work/root" || { fail "dpkg-deb -x failed"; exit 1; }
expected="usr/bin/YorlUpdater
usr/share/applications/com.yorl.K4xUpdater.desktop
usr/share/doc/yorl-updater/changelog.gz
usr/share/doc/yorl-updater/copyright
usr/share/icons/hicolor/128x128/apps/com.yorl.K4xUpdater.png
usr/share/icons/hicolor/48x48/apps/com.yorl.K4xUpdater.png
usr/share/icons/hicolor/scalable/apps/com.yorl.K4xUpdater.svg
usr/share/man/man1/YorlUpdater.1.gz
usr/share/metainfo/com.yorl.K4xUpdater.metainfo.xml
usr/share/yorl-updater/firmware/FS.BIN
usr/share/yorl-updater/firmware/MAIN_INFO.BIN
usr/share/yorl-updater/firmware/Main.BIN
usr/share/yorl-updater/firmware/Preset.BIN"
actual=$(cd "$work/root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" = "$(echo "$expected" | LC_ALL=C sort)" ]; then ok "file list"
else fail "file list differs:"; diff <(echo "$expected" | LC_ALL=C sort) <(echo "$actual") | sed 's/^/   /'; fi
for image in FS Main MAIN_INFO Preset; do
  cmp -s "$work/root/usr/share/yorl-updater/firmware/$image.BIN" "$build/share/yorl-updater/firmware/$image.BIN" \
    || fail "$image.BIN is not the build's image"
done
file "$work/root/usr/bin/YorlUpdater" | grep -q "stripped" && ! file "$work/root/usr/bin/YorlUpdater" | grep -q "not stripped" \
  && ok "program stripped" || fail "the program is not stripped"

# 3. Depends: what the program links (dpkg-shlibdeps), the X11 libraries JUCE
# opens at run time, the typeface; no development package.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libx11-6 libxext6 libxinerama1 libxrandr2 libxcursor1 libxrender1 fonts-liberation2 libasound2 libfreetype6 libc6; do
  echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$package" || fail "Depends lacks $package: $depends"
done
echo "$depends" | grep -Eq -- '-dev\b|juce' && fail "Depends names a development package: $depends"
ok "Depends: $depends"

# 4. Desktop entry, AppStream data, lintian.
desktop-file-validate "$work/root/usr/share/applications/com.yorl.K4xUpdater.desktop" \
  && ok "desktop entry valid" || fail "desktop-file-validate"
grep -qx "Icon=com.yorl.K4xUpdater" "$work/root/usr/share/applications/com.yorl.K4xUpdater.desktop" \
  && grep -qx "Exec=YorlUpdater" "$work/root/usr/share/applications/com.yorl.K4xUpdater.desktop" \
  || fail "the desktop entry does not start YorlUpdater with its icon"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/com.yorl.K4xUpdater.metainfo.xml" >"$work/appstream.log" 2>&1 \
  && ok "AppStream metainfo valid" || { cat "$work/appstream.log"; fail "appstreamcli validate"; }
if command -v lintian >/dev/null; then
  lintian "$deb" >"$work/lintian.log" 2>&1
  if grep -q "^E:" "$work/lintian.log"; then grep "^E:" "$work/lintian.log"; fail "lintian reports errors"
  else ok "lintian: no error ($(grep -c '^W:' "$work/lintian.log") warnings)"; fi
else
  fail "lintian is not installed"
fi

# 5. The unpacked program finds its images relative to itself: its counter is
# the build tree's (0/<sum of the images>); with no images it would show boxes
# and 0/0.
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: start checks skipped"; echo "$failures failure(s)"; exit $((failures > 0)); }
counter() { # program → $work/<name>.png of its byte counter; no other window may open
  "$1" & pid=$!
  local window= geometry=
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --pid "$pid" --name "^Yorl K4x System v2.00 Updater$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) && break
    sleep 0.1
  done
  [ -n "$geometry" ] || { kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=; return 1; }
  eval "$geometry"; sleep 1
  local windows; windows=$(xdotool search --onlyvisible --pid "$pid" | wc -l)
  import -window root -crop 100x24+$((X + 381))+$((Y + 130)) +repage "$work/$2.png"
  kill "$pid"; wait "$pid" 2>/dev/null; pid=
  [ "$windows" -eq 1 ]
}
counter "$build/bin/YorlUpdater" reference || fail "the build tree's program did not start alone"
if counter "$work/root/usr/bin/YorlUpdater" unpacked; then ok "the unpacked program starts with no box"
else fail "the unpacked program did not start, or showed a box"; fi
[ "$(compare -metric AE "$work/reference.png" "$work/unpacked.png" null: 2>&1)" = "0" ] \
  && ok "its counter shows the full byte total" || fail "its counter differs from the build tree's"

echo "$failures failure(s)"
exit $((failures > 0))
