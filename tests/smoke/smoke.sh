#!/usr/bin/env bash
# Starts the real program in a real X server and uses it as a person would: the caption, Ctrl+O to
# open a picture, Ctrl+S to save it as a BMP file.
set -euo pipefail
program=$(readlink -f "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)

if [ -z "${QAV_SMOKE_IN_X:-}" ]; then
  export QAV_SMOKE_IN_X=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi
# The program must show its windows on this X display, whatever platform the caller's environment names.
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d)
trap 'if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
cp "$root/tests/fixtures/smoke.bmp" "$work/photo.bmp"

fail() { echo "smoke: $*" >&2; exit 1; }

# Waits until a window whose name matches $1 appears; prints its id.
wait_window() {
  for _ in $(seq 1 100); do
    id=$(xdotool search --name "$1" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

export HOME=$work  # the file dialogs remember folders in the user's settings; keep ours apart
export XDG_CONFIG_HOME=$work/config  # and so does our settings file
"$program" &
pid=$!
main=$(wait_window "^QavPrint Ver 0.19") || fail "the main window did not appear"
caption=$(xdotool getwindowname "$main")
case $caption in "QavPrint Ver 0.19 "*" - ") ;; *) fail "unexpected caption: $caption" ;; esac

xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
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

xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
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
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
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
