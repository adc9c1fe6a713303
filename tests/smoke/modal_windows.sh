#!/usr/bin/env bash
# The real program under a window manager (openbox): every modal window belongs to the window it is
# shown over (WM_TRANSIENT_FOR names the main window), so the manager keeps it above and offers no
# separate minimise that would leave the main window blocked with no visible way back.
set -euo pipefail
program=$(readlink -f "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)

source "$root/tests/smoke/desktop.sh" modal_windows 1280x1024x24 "$@"
command -v openbox >/dev/null || { echo "modal_windows: openbox is not installed" >&2; exit 77; }

export HOME=$work XDG_CONFIG_HOME=$work/config
start_window_manager

"$program" &
pid=$!
main=$(wait_window "^QavPrint Ver 0.19") || fail "the main window did not appear"

# owner WINDOW: the window WM_TRANSIENT_FOR of WINDOW names, as a decimal id.
owner() {
  local hex
  hex=$(xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$hex" ] && echo $((hex))
}

# iconic WINDOW: whether the window manager has minimised WINDOW.
iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }

# check NAME KEYS CLOSE: KEYS in the main window open the modal window NAME, which must belong to
# the main window; CLOSE (keys) closes it again.
check() {
  local name=$1 keys=$2 close=$3 id
  focus "$main"
  xdotool key --clearmodifiers $keys
  id=$(wait_window "$name") || fail "$keys showed no window named $name"
  sleep 0.3
  [ "$(owner "$id")" = "$main" ] || fail "$name is not owned by the main window: $(xprop -id "$id" WM_TRANSIENT_FOR)"
  focus "$id"
  xdotool key --clearmodifiers $close
  wait_gone "$name" || fail "$name did not close with $close"
}

# Minimising a modal window takes its owner with it, and bringing the owner back brings the
# modal window back above it: the program is never left blocked behind a window out of sight.
focus "$main"
xdotool key --clearmodifiers ctrl+i
info=$(wait_window "^Information$") || fail "ctrl+i showed no information window"
sleep 0.3
xdotool windowminimize "$info"
for _ in $(seq 1 30); do iconic "$main" && break; sleep 0.1; done
iconic "$main" || fail "the information window was minimised alone; the main window stayed"
xdotool windowactivate "$main" 2>/dev/null || true
for _ in $(seq 1 30); do iconic "$info" || break; sleep 0.1; done
iconic "$info" && fail "the information window did not come back with the main window"
focus "$info"
xdotool key --clearmodifiers Return
wait_gone "^Information$" || fail "the information window did not close"

check "^Information$" ctrl+i Return
check "^Level$" ctrl+l alt+c
check "^Color Change Setup$" "alt+e s" Escape
check "^Error$" ctrl+t Return  # "Select area!" from trimming outside the Box tool
check "^QavPrint Help$" F1 Escape

# The level window still opens at its designed place (its frame's corner at 396,462, so the inside
# a border and a title bar further), not centred over its owner.
focus "$main"
xdotool key --clearmodifiers ctrl+l
level=$(wait_window "^Level$") || fail "ctrl+l showed no level window"
sleep 0.3
eval "$(xwininfo -id "$level" | sed -n 's/^ *Absolute upper-left X: *\(-*[0-9]*\)/x=\1/p; s/^ *Absolute upper-left Y: *\(-*[0-9]*\)/y=\1/p')"
[ "$x" -ge 396 ] && [ "$x" -le 400 ] && [ "$y" -ge 462 ] && [ "$y" -le 500 ] ||
  fail "the level window opened at $x,$y instead of 396,462"
focus "$level"
xdotool key --clearmodifiers alt+c
wait_gone "^Level$" || fail "the level window did not close"

kill "$pid"
echo "modal_windows: ok"
