#!/usr/bin/env bash
# Prints a three-page document from the real program to a real print queue: a private CUPS server
# with the cups-pdf printer. Three Prints with "Page Continue", then Print End, must give one PDF
# of three pages. Exits 77 (skipped) where the queue cannot be set up.
set -euo pipefail
program=$(readlink -f "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
skip() { echo "print smoke: SKIPPED: $*" >&2; exit 77; }

if [ -z "${QAV_DESKTOP_IN_X:-}" ]; then
  [ "$(id -u)" -eq 0 ] || skip "starting cupsd with the cups-pdf backend needs root"
  for tool in cupsd lpadmin lpstat pdfinfo xvfb-run xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
  done
  [ -x /usr/lib/cups/backend/cups-pdf ] || skip "printer-driver-cups-pdf is not installed"
fi

source "$root/tests/smoke/desktop.sh" "print smoke" 1280x1024x24 "$@"

chmod 0755 "$work"  # the print filters run as the user lp and read the queue's files
queue=$work/cups
outbox=$(getent passwd "$(id -un)" | cut -d: -f6)/PDF  # where cups-pdf writes for this user
desktop_cleanup() {
  bash "$root/scripts/cups-pdf-queue.sh" stop "$queue" || true
}
mkdir -p "$queue"
bash "$root/scripts/cups-pdf-queue.sh" start "$queue" || fail "the print queue could not be set up"
export CUPS_SERVER=$queue/cups.sock
cp "$root/tests/fixtures/smoke.bmp" "$work/photo.bmp"
mkdir -p "$outbox"
touch "$work/marker"

export HOME=$work
export XDG_CACHE_HOME=$work/cache
kept_documents() { find "$XDG_CACHE_HOME/qavprint" -mindepth 1 -maxdepth 1 -name 'document-*' 2>/dev/null | wc -l; }
"$program" &
pid=$!
main=$(wait_window "^QavPrint Ver 0.19") || fail "the main window did not appear"
focus "$main"
xdotool key --clearmodifiers ctrl+o
wait_window "^(Open|Find|Select).*" >/dev/null || fail "Ctrl+O showed no open dialog"
sleep 0.5
xdotool type --delay 20 "$work/photo.bmp"
xdotool key Return
sleep 1

for page in 1 2 3; do
  focus "$main"
  xdotool key --clearmodifiers ctrl+p
  layout=$(wait_window "^Print$") || fail "Ctrl+P showed no layout window (page $page)"
  sleep 0.3
  # "Page Continue" keeps its tick between prints.
  [ "$page" -eq 1 ] && xdotool mousemove --window "$layout" 30 331 click 1
  focus "$layout"
  xdotool key --clearmodifiers alt+o
  wait_gone "^Print$" || fail "OK did not close the layout window (page $page)"
  wait_gone "^message$" || fail "the notice stayed open (page $page)"
done
focus "$main"
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key e  # Print End(&E)

# The job reaches the queue, cups-pdf turns it into a file.
pdf=""
for _ in $(seq 1 300); do
  if [ -z "$(lpstat -o 2>/dev/null)" ]; then
    pdf=$(find "$outbox" -maxdepth 1 -name '*.pdf' -newer "$work/marker" | head -n 1)
    [ -n "$pdf" ] && break
  fi
  sleep 0.1
done
[ -n "$pdf" ] || fail "no PDF appeared in $outbox; queue: $(lpstat -l -o 2>&1); log: $(tail -5 "$queue/log/error_log")"
sleep 0.5
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
rm -f "$pdf"
[ "$pages" = 3 ] || fail "the printed document has $pages pages, not 3"
[ "$(kept_documents)" = 0 ] || fail "the printed document was left in $XDG_CACHE_HOME"

# A run killed with a page kept leaves its document behind; the next start removes it.
focus "$main"
xdotool key --clearmodifiers ctrl+p
layout=$(wait_window "^Print$") || fail "Ctrl+P showed no layout window (before the kill)"
sleep 0.3
focus "$layout"
xdotool key --clearmodifiers alt+o
wait_gone "^Print$" || fail "OK did not close the layout window (before the kill)"
wait_gone "^message$" || fail "the notice stayed open (before the kill)"
[ "$(kept_documents)" = 1 ] || fail "no kept document in $XDG_CACHE_HOME"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
[ "$(kept_documents)" = 1 ] || fail "the killed run's document went before the next start"
"$program" &
pid=$!
wait_window "^QavPrint Ver 0.19" >/dev/null || fail "the main window did not appear after the kill"
[ "$(kept_documents)" = 0 ] || fail "the next start left the killed run's document in $XDG_CACHE_HOME"
echo "print smoke: ok (3 pages through CUPS, a killed run's kept page removed at the next start)"
