#!/usr/bin/env bash
# Starts the real program in a real X server and uses it as a person would: the caption, Ctrl+O to
# open a picture, Ctrl+S to save it as a BMP file.
set -euo pipefail
program=$(readlink -f "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)

source "$root/tests/smoke/desktop.sh" smoke 1280x800x24 "$@"
cp "$root/tests/fixtures/smoke.bmp" "$work/photo.bmp"

export HOME=$work  # the file dialogs remember folders in the user's settings; keep ours apart
export XDG_CONFIG_HOME=$work/config  # and so does our settings file
"$program" &
pid=$!
main=$(wait_window "^QavPrint Ver 0.19") || fail "the main window did not appear"
caption=$(xdotool getwindowname "$main")
case $caption in "QavPrint Ver 0.19 "*" - ") ;; *) fail "unexpected caption: $caption" ;; esac

focus "$main"
xdotool key --clearmodifiers ctrl+o
dialog=$(wait_window "^(Open|Find|Select).*") || fail "Ctrl+O showed no open dialog"
sleep 0.5
xdotool type --delay 20 "$work/photo.bmp"
xdotool key Return
for _ in $(seq 1 50); do
  caption=$(xdotool getwindowname "$main")
  [ "$caption" != "${caption%photo.bmp}" ] && break
  sleep 0.1
done
case $caption in *" - $work/photo.bmp") ;; *) fail "the caption does not name the opened file: $caption" ;; esac

focus "$main"
xdotool key --clearmodifiers ctrl+s
wait_window "^Save" >/dev/null || fail "Ctrl+S showed no save dialog"
sleep 0.5
xdotool key Return  # accept the proposed name, photo_
for _ in $(seq 1 50); do [ -f "$work/photo_.BMP" ] && break; sleep 0.1; done
[ -f "$work/photo_.BMP" ] || fail "Save As wrote no photo_.BMP: $(ls "$work")"
cmp -s <(tail -c +55 "$work/photo.bmp") <(tail -c +55 "$work/photo_.BMP") || fail "the saved pixels differ"

# Save As again, typing a name and pressing Return: the typed name is taken, also a name that begins
# like an existing file's (where the dialog would offer completions).
for name in second sec; do
  focus "$main"
  xdotool key --clearmodifiers ctrl+s
  save=$(wait_window "^Save") || fail "Ctrl+S showed no save dialog"
  sleep 0.5
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$name"
  xdotool key Return
  for _ in $(seq 1 50); do [ -f "$work/$name.BMP" ] && break; sleep 0.1; done
  [ -f "$work/$name.BMP" ] || fail "Save As with the typed name $name wrote nothing: $(ls "$work")"
done
kill "$pid"
echo "smoke: ok"
