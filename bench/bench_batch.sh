#!/usr/bin/env bash
# qavprint-batch against itself on one core, libjpeg-turbo's djpeg and ImageMagick's mogrify, by hyperfine.
#   bash bench/bench_batch.sh BUILD_FOLDER [WORK_FOLDER]
# Needs hyperfine; djpeg (libjpeg-turbo-progs) and mogrify (imagemagick) for the comparisons. The work
# folder (default: a new one under /var/tmp, on disk) holds 16 photos of 6000 x 4000 and 1000 small
# pictures of 640 x 480: about 0.3 GB of input and 1.8 GB of output at a time.
set -euo pipefail
build=$(cd "$1" && pwd)
batch=$build/qavprint-batch
make_pictures=$build/tests/batch/make_pictures
work=${2:-$(mktemp -d /var/tmp/qav-bench-batch-XXXXXX)}
mkdir -p "$work/big" "$work/small"
[ -e "$work/big/table.QPS" ] || "$make_pictures" "$work/big" 16 6000 4000
[ -e "$work/small/table.QPS" ] || "$make_pictures" "$work/small" 1000 640 480
table=$work/big/table.QPS
clean="rm -rf $work/out $work/mog; mkdir -p $work/mog"

echo "== 16 photos 6000 x 4000, 16-row table, BMP output: --jobs 2 against --jobs 1"
hyperfine --warmup 1 --runs 3 --prepare "$clean" \
  "$batch --quiet --jobs 1 --preset $table --out $work/out $work/big" \
  "$batch --quiet --jobs 2 --preset $table --out $work/out $work/big"

echo "== one photo: decode, change and BMP write against djpeg -bmp (decode and BMP write)"
if command -v djpeg >/dev/null; then
  hyperfine --warmup 1 --runs 5 --prepare "$clean" \
    "$batch --quiet --jobs 1 --preset $table --out $work/out $work/big/photo_000.jpg" \
    "djpeg -bmp -outfile $work/out.bmp $work/big/photo_000.jpg"
fi

echo "== one photo: against mogrify with fifteen -fill/-opaque pairs, written as BMP"
if command -v mogrify >/dev/null; then
  # The table's fifteen rows as ImageMagick arguments: source BBGGRR becomes #RRGGBB.
  pairs=()
  mapfile -t lines < <(tr -d '\r' < "$table")
  for i in $(seq 0 2 28); do
    s=${lines[$i]} t=${lines[$((i + 1))]}
    pairs+=(-fill "'#${t:4:2}${t:2:2}${t:0:2}'" -opaque "'#${s:4:2}${s:2:2}${s:0:2}'")
  done
  hyperfine --warmup 0 --runs 2 --prepare "$clean" \
    "$batch --quiet --jobs 1 --preset $table --out $work/out $work/big/photo_000.jpg" \
    "mogrify -path $work/mog -format bmp ${pairs[*]} $work/big/photo_000.jpg"
fi

echo "== 1000 pictures 640 x 480, 2 jobs, with the progress line (on a terminal through script)"
hyperfine --warmup 1 --runs 3 --prepare "$clean" \
  "script -qec '$batch --jobs 2 --preset $table --out $work/out $work/small' /dev/null"
echo "work folder: $work"
