#!/usr/bin/env bash
# Checks that the subjects of the commits not seen before are at most 72 characters. The range starts at
# QAV_SUBJECTS_BASE when given, else at the last commit recorded in .ci/subjects-checked-from (every
# commit after it is checked, so the record never needs moving), else it is the last 50 commits.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${QAV_SUBJECTS_BASE:-}
if [ -z "$base" ] && [ -f .ci/subjects-checked-from ]; then
  base=$(tr -d '[:space:]' <.ci/subjects-checked-from)
fi
if [ -n "$base" ] && git rev-parse --verify -q "$base^{commit}" >/dev/null &&
  git merge-base --is-ancestor "$base" HEAD; then
  range=("$base..HEAD")
else
  range=(-50 HEAD)
fi
long=$(git log --no-merges --format='%h %s' "${range[@]}" | awk 'length($0) - index($0, " ") > 72')
if [ -n "$long" ]; then
  echo "$long"
  echo "check-subjects: the commit subjects above are longer than 72 characters" >&2
  exit 1
fi
echo "check-subjects: ok"
