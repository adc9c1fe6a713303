#!/usr/bin/env bash
# A private CUPS server with one PDF printer, for the print smoke test. Needs root (the cups-pdf
# backend runs as root). The server has its own folders and listens only on its own socket, so the
# machine's printing is not touched; clients reach it through CUPS_SERVER. DIR and the folders
# above it must be readable by the user lp, who runs the print filters.
#
#   cups-pdf-queue.sh start DIR   starts cupsd in DIR, adds the queue "PDF" and makes it the default
#   cups-pdf-queue.sh stop DIR    stops that cupsd
# The PDF files land in $HOME/PDF of the user who prints (cups-pdf's own setting).
set -euo pipefail
action=${1:?start or stop}
dir=$(readlink -f "${2:?folder}")
socket=$dir/cups.sock

case $action in
start)
  [ "$(id -u)" -eq 0 ] || { echo "cups-pdf-queue: needs root" >&2; exit 77; }
  command -v cupsd >/dev/null && [ -x /usr/lib/cups/backend/cups-pdf ] ||
    { echo "cups-pdf-queue: cups and printer-driver-cups-pdf are not installed" >&2; exit 77; }
  mkdir -p "$dir/etc/ppd" "$dir/spool/tmp" "$dir/cache" "$dir/state/certs" "$dir/log"
  chmod 0755 "$dir" "$dir/spool"
  chmod 1777 "$dir/spool/tmp"
  cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
SystemGroup root
User lp
Group lp
CONF
  cat >"$dir/etc/cupsd.conf" <<CONF
Listen $socket
Browsing Off
LogLevel warn
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
  echo $! >"$dir/cupsd.pid"
  export CUPS_SERVER=$socket
  # lpstat -r succeeds whether or not the scheduler is up yet: wait for what it says. A loaded
  # machine may take a while.
  up() { lpstat -r 2>/dev/null | grep -q "scheduler is running"; }
  for _ in $(seq 1 300); do up && break; sleep 0.1; done
  up || { echo "cups-pdf-queue: cupsd did not start" >&2; exit 1; }
  lpadmin -p PDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd 2>&1 | grep -v "deprecated" >&2 || true
  lpadmin -d PDF
  ;;
stop)
  if [ -f "$dir/cupsd.pid" ]; then
    cupsd_pid=$(cat "$dir/cupsd.pid")
    kill "$cupsd_pid" 2>/dev/null || true
    # cupsd writes its cache as it goes down: wait for it, so its folder can be removed after.
    for _ in $(seq 1 50); do
      kill -0 "$cupsd_pid" 2>/dev/null || break
      sleep 0.1
    done
    rm -f "$dir/cupsd.pid"
  fi
  ;;
esac
