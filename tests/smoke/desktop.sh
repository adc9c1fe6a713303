# Shared by the tests that drive the real program in a real X server. Sourced at the top of a test:
#   source "$(dirname "$0")/desktop.sh" NAME SCREEN "$@"
# The test runs itself again under xvfb-run with that screen ("1280x800x24"); then it has a private
# folder $work, a clean-up that stops the program started as $pid (and runs desktop_cleanup, which a
# test may define), fail, and helpers that find windows by name.
desktop_name=$1
desktop_screen=$2
shift 2
if [ -z "${QAV_DESKTOP_IN_X:-}" ]; then
  export QAV_DESKTOP_IN_X=1
  # The search for a free display starts at a number of this test's own: a server that the previous
  # test is still shutting down can make xvfb-run take its number and fail to start.
  exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 $desktop_screen" bash "$0" "$@"
fi
# The program must show its windows on this X display, whatever platform the caller's environment names.
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d)
desktop_cleanup() { :; }
# Only the program: "kill 0" would end the whole process group, the test runner with it.
trap 'if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; fi; desktop_cleanup; rm -rf "$work" || true' EXIT
fail() { echo "$desktop_name: $*" >&2; exit 1; }

# Waits until a shown window whose name matches $1 appears; prints its id.
wait_window() {
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# Waits until no shown window's name matches $1.
wait_gone() {
  for _ in $(seq 1 200); do
    [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}
focus() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }
# Starts openbox and waits until it manages the screen: a window mapped before the manager is up may
# never be framed. The clean-up stops it.
start_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 &
  desktop_wm=$!
  desktop_cleanup() { kill "$desktop_wm" 2>/dev/null || true; }
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  fail "openbox did not start"
}
