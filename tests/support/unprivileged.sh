#!/usr/bin/env bash
# Runs a test command with the rights of an ordinary user, so that file permissions bind it: as the
# user "nobody" when started by the superuser, as it is otherwise. Exits 77 (skipped) when nobody
# cannot be become or cannot reach the command.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then exec "$@"; fi
id nobody >/dev/null 2>&1 || { echo "no user nobody here" >&2; exit 77; }
as_nobody=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
"${as_nobody[@]}" test -x "$1" || { echo "nobody cannot run $1 (a folder on its way is closed)" >&2; exit 77; }
exec "${as_nobody[@]}" env HOME=/nonexistent "$@"
