#!/usr/bin/env bash
# Installs the built program into a temporary prefix and starts the installed copy in a real X server
# as a file manager would, with a picture to open: the picture is opened, the help file is found in
# share/qavprint/, and the desktop entry and icon are where the desktop looks for them.
set -euo pipefail
build=$(readlink -f "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)

source "$root/tests/smoke/desktop.sh" install 1280x800x24 "$@"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/qavprint share/qavprint/qav_prn_hlp.hlp share/applications/qavprint.desktop \
            share/icons/hicolor/scalable/apps/qavprint.svg; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/qavprint" ] || fail "bin/qavprint is not executable"
"$prefix/bin/qavprint-batch" --quiet --invert --out "$work/batch" "$root/tests/fixtures/smoke.bmp" ||
  fail "the installed qavprint-batch did not run"
[ -f "$work/batch/smoke.bmp" ] || fail "the installed qavprint-batch wrote nothing"
[ ! -e "$prefix/bin/qav_prn_hlp.hlp" ] || fail "the help file was installed beside the program"
grep -qx 'Exec=qavprint %F' "$prefix/share/applications/qavprint.desktop" || fail "the desktop entry takes no files"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/qavprint.desktop" || fail "the desktop entry is not valid"
fi

# A picture named by a relative path, as "qavprint photo.bmp" in a terminal.
mkdir "$work/pictures"
cp "$root/tests/fixtures/smoke.bmp" "$work/pictures/photo one.bmp"
export HOME=$work
(cd "$work/pictures" && exec "$prefix/bin/qavprint" "photo one.bmp") &
pid=$!
main=$(wait_window "^QavPrint Ver 0.19") || fail "the installed program showed no window"
for _ in $(seq 1 50); do
  caption=$(xdotool getwindowname "$main")
  [ "$caption" != "${caption%photo one.bmp}" ] && break
  sleep 0.1
done
case $caption in *" - $work/pictures/photo one.bmp") ;; *) fail "the picture named on the command line was not opened: $caption" ;; esac

focus "$main"
xdotool key --clearmodifiers F1
wait_window "^QavPrint Help" >/dev/null || fail "F1 showed no help window"
kill "$pid"
echo "install: ok"
