#!/usr/bin/env bash
# The possible-matches review on a PostgreSQL server next to SQLite: the
# FROM practice of the smallest sample against the INTO practices of every
# size, on SQLite files and on a throwaway local server (scripts/pg-cluster)
# holding the same samples (same seed), whose practices carry no planner
# statistics (the server's background analysis is off), as a practice just
# written, restored or migrated does.
#
#   bench/possible_matches_server.sh [BUILD_DIR] [SIZE ...]   (default sizes 2000 20000)
#
# BUILD_DIR as for bench/merge.sh. For every INTO size it prints the
# unmatched FROM patients reviewed, the review's time per unmatched patient
# (the model included) on SQLite and on the server and their ratio
# server / SQLite, the time of the model alone on each (sampling both
# practices and its searches, the part that does not grow with the patients
# reviewed), and whether the two lists are the same byte for byte. Each
# time is the fastest of three runs.
#
# Needs psql. TESSEL_BENCH_DIR keeps the samples and the server (its folder
# pg/ there, left running; stop it with scripts/pg-cluster stop DIR/pg); a
# temporary folder otherwise.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/build_dir.sh
. "$ROOT/bench/build_dir.sh"
pick_build possible_matches_server.sh "$@"
set -- "${REST[@]}"
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(2000 20000)
find_programs possible_matches_server.sh
BENCH=$(realpath -e "$BUILD/bench/bench_possible_matches" 2>/dev/null) ||
  { echo "possible_matches_server.sh: no bench_possible_matches in $BUILD/bench (build the benchmarks first)" >&2; exit 2; }
command -v psql >/dev/null || { echo "possible_matches_server.sh: psql is missing" >&2; exit 2; }

bench_work_folder

# The server (the one kept in the bench folder when it still answers, else
# a new one) and its samples.
# shellcheck source=bench/server_practices.sh
. "$ROOT/bench/server_practices.sh"
server_start


# review INTO_FOLDER FROM_FOLDER LIST: prints "unmatched review_s model_s".
review() {
  TESSEL_BENCH_LIST=$3 "$BENCH" "$1" --from "$2" >"$WORK/review.txt"
  awk '/^FROM patients walked/ { gsub(",", ""); unmatched = $11 }
       /^time:/ { for (i = 1; i <= NF; ++i) { if ($i == "review" && review == "") review = $(i + 1); if ($i == "model" && model == "") model = $(i + 1) } }
       END { print unmatched, review, model }' "$WORK/review.txt"
}

smallest=${SIZES[0]}
fromFile=$(sample_folder "$smallest")
fromServer=$(server_sample "$smallest")
echo "== FROM of $smallest patients against INTO of every size"
printf "%-8s %9s %12s %12s %7s %15s %15s %10s\n" "INTO" "unmatched" "SQLite us/p" "server us/p" "ratio" \
  "SQLite model ms" "server model ms" "same list"
for n in "${SIZES[@]}"; do
  read -r unmatched fileReview fileModel < <(review "$(sample_folder "$n")" "$fromFile" "$WORK/list-sqlite.csv")
  read -r _ serverReview serverModel < <(review "$(server_sample "$n")" "$fromServer" "$WORK/list-server.csv")
  same=no
  cmp -s "$WORK/list-sqlite.csv" "$WORK/list-server.csv" && same=yes
  awk -v n="$n" -v u="$unmatched" -v fr="$fileReview" -v fm="$fileModel" -v sr="$serverReview" -v sm="$serverModel" \
    -v same="$same" 'BEGIN {
      f = 1e6 * fr / u; s = 1e6 * sr / u
      printf "%-8d %9d %12.1f %12.1f %7.2f %15.0f %15.0f %10s\n", n, u, f, s, s / f, 1e3 * fm, 1e3 * sm, same }'
done
if [ "$KEEP" = yes ]; then
  echo
  echo "The server keeps running for the next run: scripts/pg-cluster stop $CLUSTER"
fi
