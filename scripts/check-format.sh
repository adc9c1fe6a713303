#!/usr/bin/env bash
# Checks that the lines this branch changed follow .clang-format: compares the working tree with the
# point where the branch left main (QAV_FORMAT_BASE names another base). Prints the changes that
# clang-format would make and fails when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${QAV_FORMAT_BASE:-}
if [ -z "$base" ]; then
  for ref in origin/main main; do
    if git rev-parse --verify -q "$ref^{commit}" >/dev/null; then
      base=$(git merge-base HEAD "$ref")
      break
    fi
  done
fi
status=0
if [ -z "$base" ] || { [ "$(git rev-parse "$base")" = "$(git rev-parse HEAD)" ] && git diff --quiet HEAD; }; then
  # On main itself (or with no main to compare with) there is no change: check every source file.
  out=$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>&1) || status=$?
else
  out=$(git clang-format --diff --extensions c,cc,cpp,h,hpp "$base" -- 2>&1) || status=$?
  # Older git-clang-format prints its diff and still exits 0.
  if [ "$status" -eq 0 ] && grep -q '^diff ' <<<"$out"; then status=1; fi
fi
if [ "$status" -eq 0 ]; then
  echo "check-format: ok"
  exit 0
fi
echo "$out"
echo "check-format: the lines above differ from .clang-format; run: git clang-format $base" >&2
exit 1
