#!/usr/bin/env bash
# The real program under a window manager, used from the keyboard: Ctrl+Page Down and Ctrl+Page Up
# walk the pages of a TIFF file, and Save As writes the type its name's extension asks for, or the
# type chosen in the dialog's type list when the name has none.
set -euo pipefail
program=$(readlink -f "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)

source "$root/tests/smoke/desktop.sh" pages_and_types 1280x800x24 "$@"
export HOME=$work XDG_CONFIG_HOME=$work/config
start_window_manager
# Three pages of 30, 40 and 50 pixels across.
convert -size 30x20 xc:red -size 40x20 xc:green -size 50x20 xc:blue "$work/pages.tif"

"$program" "$work/pages.tif" &
pid=$!
main=$(wait_window "pages.tif") || fail "the main window did not appear"

# The width a saved file holds, read from its header.
width_of() {
  case $(head -c 4 "$1" | od -An -tx1 | tr -d ' ') in
    89504e47) od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}' ;;
    424d*) od -An -tu4 -j18 -N4 "$1" | tr -d ' ' ;;
    49492a00) identify -format '%w' "$1" ;;
    ffd8*) identify -format '%w' "$1" ;;
    *) echo "unknown" ;;
  esac
}
magic_of() { head -c 4 "$1" | od -An -tx1 | tr -d ' '; }

# Save As, the name typed (and Return); with a type given, it is chosen in the type list first.
save_as() {
  local name=$1 type=${2:-}
  focus "$main"
  xdotool key --clearmodifiers ctrl+s
  local dialog
  dialog=$(wait_window "^Save") || fail "Ctrl+S showed no save dialog"
  sleep 0.5
  if [ -n "$type" ]; then
    # The type list has no key of its own: click it (below the name box, as Qt's dialog lays it
    # out), go down the list to the type and take it.
    xdotool mousemove --window "$dialog" 300 389 click 1
    sleep 0.3
    for _ in $(seq 1 "$type"); do xdotool key Down; done
    xdotool key Return
    sleep 0.3
  fi
  xdotool key --clearmodifiers alt+n ctrl+a
  xdotool type --delay 20 "$name"
  xdotool key Return
  wait_gone "^Save" || fail "the save dialog stayed open for $name"
}
saved() {  # saved FILE WIDTH MAGIC-PREFIX
  for _ in $(seq 1 50); do [ -s "$work/$1" ] && break; sleep 0.1; done
  [ -s "$work/$1" ] || fail "Save As wrote no $1: $(ls "$work")"
  case $(magic_of "$work/$1") in "$3"*) ;; *) fail "$1 is not of the type asked for: $(magic_of "$work/$1")" ;; esac
  [ "$(width_of "$work/$1")" = "$2" ] || fail "$1 is $(width_of "$work/$1") wide, not $2"
}

save_as first.png
saved first.png 30 89504e47
focus "$main"
xdotool key --clearmodifiers ctrl+Next
sleep 0.5
save_as second.jpg
saved second.jpg 40 ffd8
focus "$main"
xdotool key --clearmodifiers ctrl+Next ctrl+Next  # the second press finds no fourth page: a beep
sleep 0.5
save_as third.tif
saved third.tif 50 49492a00
focus "$main"
xdotool key --clearmodifiers ctrl+Prior
sleep 0.5
save_as back.bmp
saved back.bmp 40 424d

# A name without an extension takes the type chosen in the list (BMP first, then PNG, JPEG, TIFF).
save_as chosen 3
saved chosen.tif 40 49492a00
save_as picked 2
saved picked.jpg 40 ffd8
kill "$pid"
echo "pages_and_types: ok"
