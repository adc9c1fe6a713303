#!/usr/bin/env bash
# Runs each fuzz target for a while, seeded with the project's fixtures (and the BMP suite when present).
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-30}
malloc_mb=${QAV_FUZZ_MALLOC_MB:-64}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seed() {  # seed <target> <glob>...
  local dir=$work/$1; shift
  mkdir -p "$dir"
  for f in "$@"; do [ -f "$f" ] && cp "$f" "$dir/" || true; done
  echo "$dir"
}

suite=${QAV_BMPSUITE_DIR:-$root/../shared/bmpsuite}
for target in bmp jpeg png tiff preset ini exif; do
  case $target in
    bmp) corpus=$(seed bmp "$root"/tests/fixtures/*.bmp "$root"/tests/fixtures/crashers/*.bmp "$suite"/g/*.bmp "$suite"/q/*.bmp "$suite"/b/*.bmp) ;;
    jpeg) corpus=$(seed jpeg "$root"/tests/fixtures/*.jpg "$root"/tests/fixtures/crashers/*.jpg) ;;
    png) corpus=$(seed png "$root"/tests/fixtures/*.png "$root"/tests/fixtures/crashers/*.png) ;;
    tiff) corpus=$(seed tiff "$root"/tests/fixtures/*.tif "$root"/tests/fixtures/crashers/*.tif) ;;
    preset) corpus=$(seed preset "$root"/tests/fixtures/*.QPS) ;;
    ini) corpus=$(seed ini "$root"/tests/fixtures/*.INI) ;;
    exif) corpus=$(seed exif "$root"/tests/fixtures/*.exif) ;;
  esac
  echo "== fuzz_$target for ${seconds}s"
  # The targets read pictures of at most 1 MiB of pixels: any single allocation beyond the malloc
  # limit is a reader trusting a size the input claims, and a finding.
  (cd "$work" && "$build/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=$malloc_mb \
      -timeout=10 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12)
done
