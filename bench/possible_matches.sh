#!/usr/bin/env bash
# The possible-matches benchmark: recall and precision of the list against
# tessel-sample's ground truth, per kind of difference, and its time against
# the matching itself, on samples of growing size, the usual ones and those
# like a record-linkage test set (--typos: sex unknown, typos and replaced
# fields); then the FROM practice of the smallest sample against the INTO
# practices of every size, whose cost per patient should stay flat.
#
#   bench/possible_matches.sh [BUILD_DIR] [SIZE ...]   (default: build/ci 2000 20000)
#
# TESSEL_BENCH_DIR keeps the samples; a temporary folder otherwise.
set -euo pipefail

BUILD=${1:-build/ci}
shift || true
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(2000 20000)
BENCH=$(realpath "$BUILD/bench/bench_possible_matches")
SAMPLE=$(realpath "$BUILD/tools/tessel-sample")
for tool in "$BENCH" "$SAMPLE"; do
  [ -x "$tool" ] || { echo "possible_matches.sh: $tool is missing (build the benchmarks first)" >&2; exit 2; }
done
WORK=${TESSEL_BENCH_DIR:-}
if [ -z "$WORK" ]; then
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
fi
mkdir -p "$WORK"

# sample_folder N [--typos]
sample_folder() {
  local n=$1 kind=${2:-} folder="$WORK/sample-$1${2:+-typos}"
  if [ ! -f "$folder/TESSEL.ini" ] || [ ! -f "$folder-truth.csv" ]; then
    rm -rf "$folder" "$folder-truth.csv"
    "$SAMPLE" "$folder" --patients "$n" --seed 1 $kind >/dev/null
  fi
  echo "$folder"
}

for n in "${SIZES[@]}"; do
  "$BENCH" "$(sample_folder "$n")"
  "$BENCH" "$(sample_folder "$n" --typos)"
done

smallest=$(sample_folder "${SIZES[0]}")
echo "== FROM of ${SIZES[0]} patients against INTO of every size"
for n in "${SIZES[@]}"; do
  "$BENCH" "$(sample_folder "$n")" --from "$smallest" | grep -E "^(FROM|time)"
done
