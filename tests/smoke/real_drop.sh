#!/usr/bin/env bash
# Files dragged from another program onto the main window, through the X server's drag-and-drop
# protocol (a second process, the test's drag source, under openbox): both are opened in turn, the
# caption names the last one, and Ctrl+Q ends the program with both among the recent files.
set -euo pipefail
program=$(readlink -f "$1")
source_program=$(readlink -f "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)

source "$root/tests/smoke/desktop.sh" real_drop 1280x800x24 "$@"
export HOME=$work XDG_CONFIG_HOME=$work/config
start_window_manager
cp "$root/tests/fixtures/smoke.bmp" "$work/first.bmp"
cp "$root/tests/fixtures/smoke.bmp" "$work/second.bmp"
settings=$XDG_CONFIG_HOME/qavprint/qavprint.INI

"$program" &
pid=$!
main=$(wait_window "^QavPrint Ver") || fail "the main window did not appear"
"$source_program" "$work/first.bmp" "$work/second.bmp" >"$work/source.out" 2>&1 &
dragger=$!
desktop_cleanup() { kill "$dragger" "$desktop_wm" 2>/dev/null || true; }
source_window=$(wait_window "^xdnd source$") || fail "the drag source did not appear"
sleep 0.5  # both windows framed and settled

# The middle of a window, in screen coordinates.
middle() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
}
read -r from_x from_y < <(middle "$source_window")
read -r to_x to_y < <(middle "$main")
xdotool mousemove --sync "$from_x" "$from_y"
xdotool mousedown 1
# A drag starts after a few pixels of movement and follows the pointer in steps, as a hand moves it.
for step in $(seq 1 20); do
  xdotool mousemove $((from_x + (to_x - from_x) * step / 20)) $((from_y + (to_y - from_y) * step / 20))
  sleep 0.05
done
sleep 0.3
xdotool mouseup 1

for _ in $(seq 1 100); do
  caption=$(xdotool getwindowname "$main")
  [ "$caption" != "${caption%second.bmp}" ] && break
  sleep 0.1
done
case $caption in *" - $work/second.bmp") ;; *) fail "the drop did not open the files; caption: $caption; drag source: $(cat "$work/source.out")" ;; esac
wait "$dragger" || true
grep -qx dropped "$work/source.out" || fail "the drag source says: $(cat "$work/source.out")"

focus "$main"
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Ctrl+Q did not end the program"
wait "$pid" || fail "the program did not end cleanly"
pid=
recent=$(tr -d '\r' <"$settings" | awk '/^\[/ {s=$0} s=="[Recent]" && /^File[12]=/' | tr '\n' ' ')
[ "$recent" = "File1=\"$work/second.bmp\" File2=\"$work/first.bmp\" " ] || fail "recent files: $recent"
echo "real_drop: ok"
