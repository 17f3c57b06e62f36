#!/usr/bin/env bash
# The check after a merge against the merge itself: the real program in batch
# mode merging a tessel-sample practice with TIERS 1-3 and patient matching,
# then the verify task alone on the merged INTO.
#
#   bench/check.sh [--server] [BUILD_DIR] [SIZE ...]     (default: the preset's build, 20000 100000)
#
# For each size it prints the merge's seconds (the whole program run), the
# seconds of the check at its end (the run report's Verification phase), the
# seconds of `--tasks verify` alone (the whole program run) and each check's
# share of the merge. The check is meant to stay under a tenth of the merge.
# With --server the practices are on a throwaway PostgreSQL server
# (bench/server_practices.sh; durable, as bench/merge_server.sh's), and the
# statements and round trips of the verify task alone are printed too.
# TESSEL_BENCH_DIR keeps the samples (and the server, left running: stop it
# with scripts/pg-cluster stop DIR/pg); a temporary folder otherwise.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SERVER=no
if [ "${1:-}" = "--server" ]; then
  SERVER=yes
  shift
fi
# shellcheck source=bench/build_dir.sh
. "$ROOT/bench/build_dir.sh"
pick_build check.sh "$@"
set -- "${REST[@]}"
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(20000 100000)
find_programs check.sh
bench_work_folder
if [ "$SERVER" = yes ]; then
  command -v psql >/dev/null || { echo "check.sh: psql is missing" >&2; exit 2; }
  # shellcheck source=bench/server_practices.sh
  . "$ROOT/bench/server_practices.sh"
  server_start
fi

seconds_of() {
  local start=$1 end=$2
  echo "$end - $start" | bc -l | awk '{ printf "%.2f", $1 }'
}

# The statements and round trips of the run whose stderr is $1 ("- -" on SQLite).
traffic_of() {
  awk '/^Database traffic / { s += $4; t += $6; found = 1 } END { if (found) print s, t; else print "-", "-" }' "$1"
}

printf "%8s %10s %10s %8s %12s %8s %12s %12s\n" patients merge_s check_s share verify_s share verify_stmts verify_trips
for n in "${SIZES[@]}"; do
  folder="$WORK/run"
  if [ "$SERVER" = yes ]; then
    server_run_folder "$(server_sample "$n")" "$n" "$folder"
  else
    sample=$(sample_folder "$n")
    rm -rf "$folder"
    cp -r "$sample" "$folder"
  fi
  sed -i "s/^MergePatients=.*/MergePatients=Y/" "$folder/TESSEL.ini"
  start=$(date +%s.%N)
  (cd "$folder" && CLINORA_DBDIR="$folder" "$TESSEL" --batch --tasks=tier1,tier2,tier3 --yes >"$WORK/out.txt" 2>"$WORK/err.txt")
  end=$(date +%s.%N)
  grep -q "INTO is sound\|Merge Completed!" "$WORK/out.txt" || { echo "check.sh: the merge failed:" >&2; cat "$WORK/out.txt" >&2; exit 1; }
  merge=$(seconds_of "$start" "$end")
  report=$(sed -n 's/^Run report: //p' "$WORK/err.txt" | tail -n 1)
  check=$(sed -n 's|.*<tr><th>Verification</th><td class="n">\([0-9.]*\) s</td></tr>.*|\1|p' "$report" 2>/dev/null)
  start=$(date +%s.%N)
  (cd "$folder" && CLINORA_DBDIR="$folder" "$TESSEL" --batch --tasks=verify >"$WORK/verify.txt" 2>"$WORK/verify-err.txt") || true
  end=$(date +%s.%N)
  grep -q "INTO is sound" "$WORK/verify.txt" || { echo "check.sh: the verify task found a problem:" >&2; cat "$WORK/verify.txt" >&2; exit 1; }
  verify=$(seconds_of "$start" "$end")
  read -r statements trips < <(traffic_of "$WORK/verify-err.txt")
  printf "%8s %10s %10s %8s %12s %8s %12s %12s\n" "$n" "$merge" "${check:-?}" \
    "$(echo "${check:-0} / $merge" | bc -l | awk '{ printf "%.3f", $1 }')" "$verify" \
    "$(echo "$verify / $merge" | bc -l | awk '{ printf "%.3f", $1 }')" "$statements" "$trips"
done
if [ "$SERVER" = yes ] && [ "$KEEP" = yes ]; then
  echo
  echo "The server keeps running for the next run: scripts/pg-cluster stop $WORK/pg"
fi
