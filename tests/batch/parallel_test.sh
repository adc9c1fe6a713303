#!/usr/bin/env bash
# The GNU parallel form of a run (one file per task, --jobs 1 each) writes the same files as one run.
#   parallel_test.sh QAVPRINT_BATCH MAKE_PICTURES
set -euo pipefail
batch=$1 make_pictures=$2
if ! command -v parallel >/dev/null; then
  echo "SKIP: GNU parallel is not installed"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
"$make_pictures" "$work/in" 12 320 240
ops=(--preset "$work/in/table.QPS" --depth 8 --trim 10,10,300,200)

"$batch" "${ops[@]}" --quiet --out "$work/one" "$work/in"
# As the README shows it, with the machines left out: each task one file, the output folder shared.
parallel --will-cite --jobs 2 "$batch" "${ops[@]}" --jobs 1 --quiet --out "$work/many" {} ::: "$work"/in/*.jpg

count=$(find "$work/one" -type f | wc -l)
[ "$count" -eq 12 ] || { echo "FAIL: one run wrote $count files, not 12"; exit 1; }
diff -r "$work/one" "$work/many" || { echo "FAIL: the parallel run wrote other files"; exit 1; }
echo "1 passed, 0 failed"
