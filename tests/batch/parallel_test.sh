#!/usr/bin/env bash
# The GNU parallel forms of a run write the same files as one run: one file per task (--jobs 1 each)
# with the output folder shared, and as the README shows it for machines without a shared folder,
# through ssh to an sshd of the test's own on the loopback address, with its own keys.
#   parallel_test.sh QAVPRINT_BATCH MAKE_PICTURES
set -euo pipefail
batch=$(realpath "$1") make_pictures=$2
if ! command -v parallel >/dev/null; then
  echo "SKIP: GNU parallel is not installed"
  exit 0
fi
work=$(mktemp -d)
sshd_pid=
cleanup() {
  [ ! -e "$work/ssh/config" ] || ssh -F "$work/ssh/config" -O exit remote 2>/dev/null || true
  [ -z "$sshd_pid" ] || kill "$sshd_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/in"
"$make_pictures" "$work/in" 12 320 240
ops=(--preset "$work/in/table.QPS" --depth 8 --trim 10,10,300,200)
failed=0 passed=0
check() {  # check NAME FOLDER COUNT: FOLDER holds COUNT files, each as the one run wrote it
  local found
  found=$(find "$2" -type f | wc -l)
  if [ "$found" -eq "$3" ] && for f in "$2"/*; do cmp "$f" "$work/one/${f##*/}" || exit 1; done; then
    passed=$((passed + 1))
  else
    echo "FAIL: $1 wrote $found files or other files"
    failed=$((failed + 1))
  fi
}

"$batch" "${ops[@]}" --quiet --out "$work/one" "$work/in"
count=$(find "$work/one" -type f | wc -l)
[ "$count" -eq 12 ] || { echo "FAIL: one run wrote $count files, not 12"; exit 1; }

# A shared folder, as the README shows it with the machines left out: each task one file.
parallel --will-cite --jobs 2 "$batch" "${ops[@]}" --jobs 1 --quiet --out "$work/many" {} ::: "$work"/in/*.jpg
check "the shared-folder form" "$work/many" 12

# No shared folder: the "remote" machine is this one through ssh, working in a folder of its own, with
# the program on its PATH and only what parallel carries there: the preset as --basefile, each input
# by rsync, each result back.
sshd=/usr/sbin/sshd
if [ ! -x "$sshd" ] || ! command -v ssh >/dev/null || ! command -v rsync >/dev/null; then
  echo "SKIP: the ssh form needs sshd, ssh and rsync (openssh-server, openssh-client, rsync)"
  echo "$passed passed, $failed failed"
  exit "$((failed > 0))"
fi
ssh_dir=$work/ssh
# A home of its own on the remote side, so that no start-up file of this user's shell is run there.
mkdir -p "$ssh_dir" "$work/remote-bin" "$work/remote-home"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/user_key"
cp "$ssh_dir/user_key.pub" "$ssh_dir/authorized_keys"
ln -s "$batch" "$work/remote-bin/qavprint-batch"
# sshd run by root wants its privilege separation folder, which the system's service would make.
[ "$(id -u)" -ne 0 ] || mkdir -p /run/sshd
for attempt in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  cat >"$ssh_dir/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $ssh_dir/host_key
AuthorizedKeysFile $ssh_dir/authorized_keys
PidFile $ssh_dir/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
SetEnv HOME=$work/remote-home PATH=$work/remote-bin:/usr/bin:/bin
EOF
  "$sshd" -D -e -f "$ssh_dir/sshd_config" 2>"$ssh_dir/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 50); do
    grep -q "Server listening" "$ssh_dir/sshd.log" 2>/dev/null && break
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "Server listening" "$ssh_dir/sshd.log" && break
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=
done
[ -n "$sshd_pid" ] || { echo "FAIL: sshd did not start"; cat "$ssh_dir/sshd.log"; exit 1; }
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$ssh_dir/host_key.pub")" >"$ssh_dir/known_hosts"
cat >"$ssh_dir/config" <<EOF
Host remote
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $ssh_dir/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $ssh_dir/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ControlMaster auto
  ControlPath $ssh_dir/master-%C
  ControlPersist 60
EOF

# As the README shows it, from the folder that holds the inputs and the preset; a few files, since
# each task opens several ssh connections (shared here through one master connection).
mkdir -p "$work/local/scans"
cp "$work"/in/photo_00[0-3].jpg "$work/local/scans/"
cp "$work/in/table.QPS" "$work/local/t.QPS"
(cd "$work/local" &&
  parallel --will-cite --ssh "ssh -F $ssh_dir/config" --sshlogin 2/remote --workdir "$work/remote" \
    --basefile t.QPS --transferfile {} --return out/{/.}.bmp --cleanup \
    qavprint-batch --preset t.QPS --depth 8 --trim 10,10,300,200 --jobs 1 --quiet --out out/ {} ::: scans/*.jpg)
check "the ssh form without a shared folder" "$work/local/out" 4
leftovers=0
[ ! -d "$work/remote" ] || leftovers=$(find "$work/remote" -type f | wc -l)
if [ "$leftovers" -ne 0 ]; then
  echo "FAIL: the ssh form left $leftovers files on the remote side"
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
exit "$((failed > 0))"
