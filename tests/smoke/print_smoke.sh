#!/usr/bin/env bash
# Prints from the real program to a real print queue: a private CUPS server with the cups-pdf
# printer. Three Prints with "Page Continue", then Print End, must give one PDF of three pages;
# three pages kept by a run killed with kill -9 are offered at the next start and printed; SIGTERM
# with a page kept ends the program within 2 s, leaving the page and the settings. Exits 77
# (skipped) where the queue cannot be set up.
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
export XDG_CONFIG_HOME=$work/config
kept_documents() { find "$XDG_CACHE_HOME/qavprint" -mindepth 1 -maxdepth 1 -name 'document-*' 2>/dev/null | wc -l; }
start_program() {
  "$program" &
  pid=$!
  main=$(wait_window "^QavPrint Ver 0.19") || fail "the main window did not appear"
}
# Prints $1 pages with "Page Continue"; $2 yes: tick it at the first page (it starts unticked in a
# run and keeps its tick between prints).
print_pages() {
  for page in $(seq 1 "$1"); do
    focus "$main"
    xdotool key --clearmodifiers ctrl+p
    layout=$(wait_window "^Print$") || fail "Ctrl+P showed no layout window (page $page)"
    sleep 0.3
    [ "$page" -eq 1 ] && [ "$2" = yes ] && xdotool mousemove --window "$layout" 30 331 click 1
    focus "$layout"
    xdotool key --clearmodifiers alt+o
    wait_gone "^Print$" || fail "OK did not close the layout window (page $page)"
    wait_gone "^message$" || fail "the notice stayed open (page $page)"
  done
}
print_end() {
  focus "$main"
  xdotool key --clearmodifiers alt+f
  sleep 0.3
  xdotool key e  # Print End(&E)
}
# The job reaches the queue, cups-pdf turns it into a file: its pages.
arrived_pages() {
  local pdf=""
  for _ in $(seq 1 300); do
    if [ -z "$(lpstat -o 2>/dev/null)" ]; then
      pdf=$(find "$outbox" -maxdepth 1 -name '*.pdf' -newer "$work/marker" | head -n 1)
      [ -n "$pdf" ] && break
    fi
    sleep 0.1
  done
  [ -n "$pdf" ] || fail "no PDF appeared in $outbox; queue: $(lpstat -l -o 2>&1); log: $(tail -5 "$queue/log/error_log")"
  sleep 0.5
  pdfinfo "$pdf" | awk '/^Pages:/ {print $2}'
  rm -f "$pdf"
  touch "$work/marker"
}

start_program
focus "$main"
xdotool key --clearmodifiers ctrl+o
wait_window "^(Open|Find|Select).*" >/dev/null || fail "Ctrl+O showed no open dialog"
sleep 0.5
xdotool type --delay 20 "$work/photo.bmp"
xdotool key Return
sleep 1

print_pages 3 yes
print_end
pages=$(arrived_pages)
[ "$pages" = 3 ] || fail "the printed document has $pages pages, not 3"
[ "$(kept_documents)" = 0 ] || fail "the printed document was left in $XDG_CACHE_HOME"

# Pages kept by a run that is killed (kill -9) are offered at the next start; Yes makes them the
# open document, and Print End prints every one of them.
print_pages 3 no
[ "$(kept_documents)" = 1 ] || fail "no kept document in $XDG_CACHE_HOME"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
start_program
box=$(wait_window "^Qav.+print$") || fail "the start after the kill did not offer the kept pages"
focus "$box"
xdotool key y
wait_gone "^Qav.+print$" || fail "the question stayed open"
print_end
pages=$(arrived_pages)
[ "$pages" = 3 ] || fail "the pages kept before the kill printed as $pages pages, not 3"
[ "$(kept_documents)" = 0 ] || fail "the recovered document was left in $XDG_CACHE_HOME"

# SIGTERM (what a logout sends) with a page kept: the program ends within 2 s without a question,
# the settings are saved and the page stays; the next start offers it, and No discards it.
print_pages 1 yes
rm -f "$XDG_CONFIG_HOME/qavprint/qavprint.INI"
started=$(date +%s%N)
kill -TERM "$pid"
for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not end the program within 2 s"
wait "$pid" && status=0 || status=$?
ended_ms=$((($(date +%s%N) - started) / 1000000))
[ "$status" = 0 ] || fail "SIGTERM ended the program with status $status"
[ -f "$XDG_CONFIG_HOME/qavprint/qavprint.INI" ] || fail "SIGTERM did not save the settings"
[ "$(kept_documents)" = 1 ] || fail "SIGTERM did not leave the kept page"
start_program
box=$(wait_window "^Qav.+print$") || fail "the start after SIGTERM did not offer the kept page"
focus "$box"
xdotool key n
wait_gone "^Qav.+print$" || fail "the question stayed open"
[ "$(kept_documents)" = 0 ] || fail "No left the kept page in $XDG_CACHE_HOME"
echo "print smoke: ok (3 pages through CUPS; 3 pages kept across kill -9 printed; SIGTERM ended in ${ended_ms} ms with the settings saved and the page kept)"
