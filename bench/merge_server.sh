#!/usr/bin/env bash
# The merge benchmark on a PostgreSQL server: the real program in batch mode,
# TIER 1-3, patient matching off and on, on tessel-sample practices held by a
# throwaway local server (scripts/pg-cluster, durable: fsync and synchronous
# commit on), next to the SQLite merge of the same sample (same seed).
#
#   bench/merge_server.sh [--before OLD_BUILD] [BUILD_DIR] [SIZE ...]   (default sizes 20000 100000)
#
# BUILD_DIR as for bench/merge.sh. --before runs the same merges with the
# tessel of OLD_BUILD too (OLD_BUILD/app/exe/tessel), on the same samples, so
# that its figures stand next to the build's own.
#
# For every run it prints the patients moved (added + merged), the seconds on
# SQLite and on the server, ratio = server / SQLite, and the statements and
# round trips per patient moved on the server, FROM and INTO together, as
# the run prints them on stderr ("Database traffic ..."; "-" from a build
# that does not print them).
#
# The server practices carry no planner statistics when a run starts, as a
# practice just written, restored or migrated does (the server's background
# analysis is turned off for that); a run gathers what it needs.
#
# Needs sqlite3, psql and /usr/bin/time. TESSEL_BENCH_DIR keeps the samples
# and the server (its folder pg/ there, left running; stop it with
# scripts/pg-cluster stop DIR/pg); writing a sample on the server takes a
# while (some minutes at 100000 patients). A temporary folder otherwise.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BEFORE=
if [ "${1:-}" = "--before" ]; then
  [ $# -ge 2 ] || { echo "merge_server.sh: --before needs a build folder" >&2; exit 2; }
  BEFORE=$(realpath -e "$2/app/exe/tessel" 2>/dev/null) || { echo "merge_server.sh: no tessel in $2/app/exe" >&2; exit 2; }
  shift 2
fi
# shellcheck source=bench/build_dir.sh
. "$ROOT/bench/build_dir.sh"
pick_build merge_server.sh "$@"
set -- "${REST[@]}"
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(20000 100000)
find_programs merge_server.sh
for tool in sqlite3 psql /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "merge_server.sh: $tool is missing" >&2; exit 2; }
done

bench_work_folder

# The server: the one kept in the bench folder when it still answers, else a new one.
# shellcheck source=bench/server_practices.sh
. "$ROOT/bench/server_practices.sh"
server_start

# The run folder: a fresh copy of a sample with matching set as asked; on the
# server its practices are fresh copies of the sample's databases.
run_folder() {
  local sample=$1 matching=$2 n=${3:-}
  local folder="$WORK/run"
  if [ -n "$n" ]; then
    server_run_folder "$sample" "$n" "$folder"
  else
    rm -rf "$folder"
    cp -r "$sample" "$folder"
  fi
  sed -i "s/^MergePatients=.*/MergePatients=$matching/" "$folder/TESSEL.ini"
  echo "$folder"
}

# One merge: prints "patients seconds statements trips" ("-" for figures the
# build does not print); fails when the merge did (run in $(...), whose
# caller must then stop).
merge_once() {
  local tessel=$1 sample=$2 matching=$3 n=${4:-}
  local folder
  folder=$(run_folder "$sample" "$matching" "$n")
  (cd "$folder" && CLINORA_DBDIR="$folder" /usr/bin/time -f "%e" -o "$WORK/time.txt" \
    "$tessel" --batch --tasks=tier1,tier2,tier3 --yes >"$WORK/out.txt" 2>"$WORK/err.txt")
  grep -q "Merge Completed!" "$WORK/out.txt" || { echo "merge_server.sh: the merge failed:" >&2; cat "$WORK/out.txt" >&2; exit 1; }
  local patients seconds statements trips
  patients=$(wc -l <"$folder"/chartno-*.csv)
  seconds=$(cat "$WORK/time.txt")
  read -r statements trips < <(awk '/^Database traffic / { s += $4; t += $6; found = 1 }
    END { if (found) print s, t; else print "-", "-" }' "$WORK/err.txt")
  echo "$patients $seconds $statements $trips"
}

printf "%-8s %-6s %-5s %9s %9s %9s %6s %12s %12s\n" \
  "FROM" "build" "match" "patients" "SQLite s" "server s" "ratio" "statements/p" "trips/p"
for n in "${SIZES[@]}"; do
  onFile=$(sample_folder "$n")
  onServer=$(server_sample "$n")
  builds=()
  [ -n "$BEFORE" ] && builds+=("before:$BEFORE")
  builds+=("this:$TESSEL")
  for matching in N Y; do
    for entry in "${builds[@]}"; do
      label=${entry%%:*}
      tessel=${entry#*:}
      figures=$(merge_once "$tessel" "$onFile" "$matching") || exit 1
      read -r patients fileSeconds _ _ <<<"$figures"
      figures=$(merge_once "$tessel" "$onServer" "$matching" "$n") || exit 1
      read -r _ serverSeconds statements trips <<<"$figures"
      awk -v n="$n" -v b="$label" -v m="$matching" -v p="$patients" -v f="$fileSeconds" -v s="$serverSeconds" \
        -v st="$statements" -v t="$trips" 'BEGIN {
          printf "%-8s %-6s %-5s %9d %9.2f %9.2f %6.2f %12s %12s\n", n, b, m, p, f, s, (f > 0 ? s / f : 0),
                 (st == "-" ? "-" : sprintf("%.1f", st / p)), (t == "-" ? "-" : sprintf("%.1f", t / p)) }'
    done
  done
done
if [ "$KEEP" = yes ]; then
  echo
  echo "The server keeps running for the next run: scripts/pg-cluster stop $CLUSTER"
fi
