#!/usr/bin/env bash
# The main window's place survives runs under a window manager that frames it (openbox): the first
# start puts the frame at 100,100 with an outer size of 640 x 440, and every later run, never
# touching the window, brings back exactly that frame.
set -euo pipefail
program=$(readlink -f "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)

source "$root/tests/smoke/desktop.sh" window_place 1280x800x24 "$@"
export HOME=$work XDG_CONFIG_HOME=$work/config
start_window_manager
settings=$XDG_CONFIG_HOME/qavprint/qavprint.INI

# The frame's outer bounds as the window manager has them: "left top width height".
frame_of() {
  local id=$1 frame
  frame=$(xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}')
  echo "$frame"
}
stored() { tr -d '\r' <"$settings" | awk -F= '/^\[/ {s=$0} s=="[Form]" && /^(Left|Top|Width|Height)=/ {v[$1]=$2}
  END {print v["Left"], v["Top"], v["Width"], v["Height"]}'; }

for run in 1 2 3; do
  "$program" &
  pid=$!
  main=$(wait_window "^QavPrint Ver") || fail "run $run: the main window did not appear"
  # Let the window manager frame it and the program settle: on a loaded machine that takes a while.
  frame=$(xwininfo -id "$main" -children | awk '/Parent window id/ {print $4}')
  for _ in $(seq 1 100); do
    shown=$(frame_of "$frame")
    [ "$shown" = "100 100 640 440" ] && break
    sleep 0.1
  done
  sleep 0.3
  focus "$main"
  xdotool key --clearmodifiers alt+F4
  wait "$pid" || fail "run $run: the program did not end cleanly"
  pid=
  [ "$(stored)" = "100 100 640 440" ] || fail "run $run: stored $(stored), shown frame $shown"
done
echo "window_place: ok"
