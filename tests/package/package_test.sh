#!/usr/bin/env bash
# The Debian package as a user gets it: built with cpack from this build,
# inspected (file list, Depends, desktop entry, AppStream data, lintian),
# unpacked with dpkg-deb into a temporary root and started from there under X:
# it must find its firmware images relative to itself, so its byte counter
# shows what the build tree's program shows. Run by ctest under Xvfb.
# usage: package_test.sh <build folder>
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -uo pipefail
build=$(realpath "$1")
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
load_program_facts "$build/bin" || exit 1
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
passed=0 failed=0

# 1. Build the package.
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; exit 1; }
debs=("$work"/out/yorl-updater_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "no single yorl-updater_<version>_<arch>.deb"; exit 1; }
deb=${debs[0]}
[ "$(basename "$deb")" = "yorl-updater_${package_version}_$(dpkg --print-architecture).deb" ] \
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
$(printf 'usr/share/yorl-updater/firmware/%s\n' "${image_files[@]}")"
actual=$(cd "$work/root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" = "$(echo "$expected" | LC_ALL=C sort)" ]; then ok "file list"
else fail "file list differs:"; diff <(echo "$expected" | LC_ALL=C sort) <(echo "$actual") | sed 's/^/   /'; fi
for image in "${image_files[@]}"; do
  cmp -s "$work/root/usr/share/yorl-updater/firmware/$image" "$build/share/yorl-updater/firmware/$image" \
    || fail "$image is not the build's image"
done
file "$work/root/usr/bin/YorlUpdater" | grep -q "stripped" && ! file "$work/root/usr/bin/YorlUpdater" | grep -q "not stripped" \
  && ok "program stripped" || fail "the program is not stripped"

# 3. Depends: what the program links (dpkg-shlibdeps), the X11 libraries JUCE
# opens at run time, the typefaces (the fallbacks for a name in any script too);
# no development package.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libx11-6 libxext6 libxinerama1 libxrandr2 libxcursor1 libxrender1 fonts-liberation2 fonts-noto-cjk fonts-symbola \
               libasound2 libfreetype6 libc6; do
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
# Validation with the network would fetch every address it names; the project
# has no public address, so the data names none.
grep -Eq '<(url|image)[ >]' "$work/root/usr/share/metainfo/com.yorl.K4xUpdater.metainfo.xml" \
  && fail "the AppStream data names a web address" || ok "the AppStream data names no web address"
if command -v lintian >/dev/null; then
  lintian "$deb" >"$work/lintian.log" 2>&1
  if grep -q "^E:" "$work/lintian.log"; then grep "^E:" "$work/lintian.log"; fail "lintian reports errors"
  else ok "lintian: no error ($(grep -c '^W:' "$work/lintian.log") warnings)"; fi
else
  fail "lintian is not installed"
fi

# 5. The unpacked program as a user starts it finds its images: by its full
# path, by name through PATH from the home folder, and by the desktop entry's
# own Exec= line from the home folder. Each time its window comes alone (no
# box) and its counter shows the build tree's total (0/<sum of the images>;
# without its images it would show boxes and 0/0). The window is grabbed
# itself, on a display of this test's own (tests/app/own_display.sh), until two
# grabs in a row are equal: no other window can be over it, and it is painted.
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: start checks skipped"; finish; exit; }
home=$work/home
mkdir -p "$home"
counter() { # name of the picture, then the command (run from $home with the unpacked bin first in PATH)
  local name=$1; shift
  (cd "$home" && HOME="$home" PATH="$work/root/usr/bin:$PATH" exec "$@") & pid=$!
  local window=
  # Ceilings for a busy machine: each loop ends as soon as its state is seen.
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --pid "$pid" --name "^$window_title\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=; return 1; }
  local previous='' same=''
  for _ in $(seq 300); do
    import -window "$window" -crop 100x24+381+130 +repage "$work/$name.png" 2>/dev/null \
      && [ -n "$previous" ] && [ "$(compare -metric AE "$previous" "$work/$name.png" null: 2>&1)" = "0" ] \
      && { same=1; break; }
    cp "$work/$name.png" "$work/$name.previous.png" 2>/dev/null && previous=$work/$name.previous.png
    sleep 0.2
  done
  local windows; windows=$(xdotool search --onlyvisible --pid "$pid" | wc -l)
  kill "$pid"; wait "$pid" 2>/dev/null; pid=
  [ -n "$same" ] && [ "$windows" -eq 1 ]
}
counter reference "$build/bin/YorlUpdater" || fail "the build tree's program did not start alone"
exec_line=$(sed -n 's/^Exec=//p' "$work/root/usr/share/applications/com.yorl.K4xUpdater.desktop" | sed -E 's/ ?%[fFuUdDnNickvm]//g')
starts=("by its full path|$work/root/usr/bin/YorlUpdater"
        "by name through PATH from the home folder|YorlUpdater"
        "by the desktop entry's Exec line ($exec_line) from the home folder|$exec_line")
for start in "${starts[@]}"; do
  how=${start%%|*}; command=${start#*|}
  # shellcheck disable=SC2086  # the command is words by design
  if counter started $command; then
    [ "$(compare -metric AE "$work/reference.png" "$work/started.png" null: 2>&1)" = "0" ] \
      && ok "started $how: window alone, its counter the full byte total" \
      || fail "started $how: its counter differs from the build tree's"
  else
    fail "started $how: no window, or a box came with it"
  fi
done

# The command line started by name finds the images too: they are checked
# before the MIDI service, which this machine has not, so the outcome is "No
# MIDI service" (8) and not an image error (7).
out=$(cd "$home" && HOME="$home" PATH="$work/root/usr/bin:$PATH" YorlUpdater --update --port K4x 2>&1); rc=$?
[ "$rc" -eq 8 ] && ! grep -q "doesn't exist" <<<"$out" \
  && ok "YorlUpdater --update by name finds its images" || fail "YorlUpdater --update by name: status $rc: $out"

finish
