#!/usr/bin/env bash
# The merge benchmark: the real program in batch mode on tessel-sample
# practices of growing size, TIER 1, TIER 1+2, TIER 1+3 and TIER 1-3, patient
# matching off and on.
#
#   bench/merge.sh [BUILD_DIR] [SIZE ...]     (default: the preset's build, 2000 20000 100000)
#
# Without BUILD_DIR it takes the build of the default preset (build/default,
# what scripts/setup makes), or the ci preset's (build/ci) when only that one
# is there.
#
# For every run it prints the patients moved (added + merged) and the INTO rows
# written, per second, the peak memory of the process, and the seconds of the
# check at the end of the merge (the run report's Verification phase). The floor is a plain
# copy of the same number of rows of the same tables with sqlite3, INSERT ...
# SELECT between the two files in one transaction (ATTACH); ratio = merge time
# / floor time. A last block merges the FROM practice of the smallest size into
# INTO practices of every size, with and without the backup of INTO: the
# merge's own time should stay nearly flat.
#
# "script s" is what a hand-written copy script takes for the same sample
# (every FROM row copied with new ids, the document and photo folders
# copied; see copy_script), and "x script" the merge's time over it; the
# script's two parts are printed after the table.
#
# Needs sqlite3, bc and /usr/bin/time. TESSEL_BENCH_DIR keeps the samples (they
# take a while to write at 100000 patients); it is a temporary folder otherwise.
#
# TESSEL_BENCH_BEFORE names the output of an earlier run of this script
# (default bench/merge-before.txt: the figures before the speed work, with
# one transaction per account); each row then shows that run's seconds and
# ratio beside today's. At the end, the growth: the TIER 1-3 time of the
# largest FROM over the smallest's, against the growth in patients.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/build_dir.sh
. "$ROOT/bench/build_dir.sh"
pick_build merge.sh "$@"
set -- "${REST[@]}"
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(2000 20000 100000)
find_programs merge.sh
for tool in "$TESSEL" "$SAMPLE" sqlite3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "merge.sh: $tool is missing" >&2; exit 2; }
done
bench_work_folder

# Rows of every table, one "name count" line each.
table_counts() {
  local db=$1
  for table in $(sqlite3 "$db" "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"); do
    echo "$table $(sqlite3 "$db" "SELECT COUNT(*) FROM \"$table\"")"
  done
}

# "table delta" for every table that grew between two count lists.
grown_tables() {
  join <(sort "$1") <(sort "$2") | awk '$3 > $2 { print $1, $3 - $2 }'
}

# The run folder: a fresh copy of a sample, with matching set as asked and,
# when given, the FROM practice of another sample; backup N turns off the
# backup of INTO (BackupInto=N).
run_folder() {
  local sample=$1 matching=$2 fromSample=${3:-} backup=${4:-Y}
  local folder="$WORK/run"
  rm -rf "$folder"
  cp -r "$sample" "$folder"
  if [ -n "$fromSample" ]; then
    cp "$fromSample/from.db" "$folder/from.db"
  fi
  sed -i "s/^MergePatients=.*/MergePatients=$matching/" "$folder/TESSEL.ini"
  [ "$backup" = Y ] || sed -i "s/^MergePatients=.*/&\nBackupInto=N/" "$folder/TESSEL.ini"
  echo "$folder"
}

# Seconds sqlite3 needs to copy, in one transaction, as many rows of each table
# as the merge wrote ("table delta" lines in $2) from FROM into a copy of INTO.
copy_floor() {
  local sample=$1 grown=$2
  local into="$WORK/floor-into.db" sql="$WORK/floor.sql"
  cp "$sample/into.db" "$into"
  {
    echo "ATTACH '$sample/from.db' AS f;"
    echo "BEGIN;"
    while read -r table delta; do
      local cols
      cols=$(sqlite3 "$into" "SELECT group_concat(name) FROM pragma_table_info('$table') WHERE cid > 0")
      echo "INSERT INTO main.\"$table\" ($cols) SELECT $cols FROM f.\"$table\" LIMIT $delta;"
    done <"$grown"
    echo "COMMIT;"
  } >"$sql"
  local start end
  start=$(date +%s.%N)
  sqlite3 "$into" <"$sql"
  end=$(date +%s.%N)
  rm -f "$into"
  echo "$end - $start" | bc -l
}

# Seconds of what an office would otherwise do, a hand-written copy script
# with no matching, translation or checks, on a copy of the sample: sqlite3
# copies every row of every practice table of FROM into INTO in one
# transaction (INSERT ... SELECT, each id moved past INTO's largest), then
# cp copies FROM's document and photo folders into INTO's. Prints "rows
# files" (seconds each); measured once per sample.
declare -A script_time
copy_script() {
  local sample=$1
  if [ -z "${script_time[$sample]:-}" ]; then
    local copy="$WORK/script" sql="$WORK/script.sql"
    rm -rf "$copy"
    cp -r "$sample" "$copy"
    {
      echo "ATTACH '$copy/from.db' AS f;"
      echo "BEGIN;"
      for table in $(sqlite3 "$copy/from.db" "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'TESSEL%' ORDER BY name"); do
        local id cols
        id=$(sqlite3 "$copy/into.db" "SELECT name FROM pragma_table_info('$table') WHERE cid = 0")
        cols=$(sqlite3 "$copy/into.db" "SELECT group_concat(name) FROM pragma_table_info('$table') WHERE cid > 0")
        [ -n "$id" ] || continue
        echo "INSERT INTO main.\"$table\" ($id${cols:+,$cols}) SELECT $id + (SELECT COALESCE(MAX($id), 0) FROM main.\"$table\")${cols:+,$cols} FROM f.\"$table\";"
      done
      echo "COMMIT;"
    } >"$sql"
    local start middle end
    start=$(date +%s.%N)
    sqlite3 "$copy/into.db" <"$sql"
    middle=$(date +%s.%N)
    for folder in "Attachments 2.0" patpict; do
      mkdir -p "$copy/$folder"
      cp -r "$copy/from/data/$folder/." "$copy/$folder/"
    done
    end=$(date +%s.%N)
    rm -rf "$copy"
    script_time[$sample]="$(echo "$middle - $start" | bc -l) $(echo "$end - $middle" | bc -l)"
  fi
  echo "${script_time[$sample]}"
}

# One merge: prints "patients rows seconds peak_kb floor_seconds check_seconds";
# fails when the merge did (run in $(...), whose caller must then stop).
merge_once() {
  local sample=$1 tiers=$2 matching=$3 fromSample=${4:-} backup=${5:-Y}
  local folder
  folder=$(run_folder "$sample" "$matching" "$fromSample" "$backup")
  table_counts "$folder/into.db" >"$WORK/before.txt"
  (cd "$folder" && CLINORA_DBDIR="$folder" /usr/bin/time -f "%e %M" -o "$WORK/time.txt" \
    "$TESSEL" --batch --tasks="$tiers" --yes >"$WORK/out.txt" 2>"$WORK/err.txt")
  grep -q "Merge Completed!" "$WORK/out.txt" || { echo "merge.sh: the merge failed:" >&2; cat "$WORK/out.txt" >&2; exit 1; }
  table_counts "$folder/into.db" >"$WORK/after.txt"
  grown_tables "$WORK/before.txt" "$WORK/after.txt" >"$WORK/grown.txt"
  local rows patients seconds peak floor
  rows=$(awk '{ s += $2 } END { print s + 0 }' "$WORK/grown.txt")
  patients=$(wc -l <"$folder"/chartno-*.csv)
  read -r seconds peak <"$WORK/time.txt"
  floor=$(copy_floor "${fromSample:-$sample}" "$WORK/grown.txt")
  local report check
  report=$(sed -n 's/^Run report: //p' "$WORK/err.txt" | tail -n 1)
  check=$(sed -n 's|.*<tr><th>Verification</th><td class="n">\([0-9.]*\) s</td></tr>.*|\1|p' "$report" 2>/dev/null)
  echo "$patients $rows $seconds $peak $floor ${check:-0}"
}

BEFORE=${TESSEL_BENCH_BEFORE:-$ROOT/bench/merge-before.txt}
# "seconds ratio" of the earlier run's row for FROM size, tasks and matching;
# "- -" when it has none.
before_of() {
  [ -f "$BEFORE" ] && awk -v n="$1" -v t="$2" -v m="$3" \
    '$1 == n && $2 == t && $3 == m && NF >= 12 { print $6, $11; found = 1; exit } END { if (!found) print "- -" }' "$BEFORE" ||
    echo "- -"
}

printf "%-8s %-18s %-5s %9s %9s %8s %10s %10s %9s %8s %6s %8s %9s %9s %9s %8s\n" \
  "FROM" "tasks" "match" "patients" "rows" "seconds" "patients/s" "rows/s" "peak MB" "floor s" "ratio" "check s" \
  "before s" "before x" "script s" "x script"
declare -A full_time
for n in "${SIZES[@]}"; do
  sample=$(sample_folder "$n")
  copy_script "$sample" >/dev/null
  read -r scriptRows scriptFiles <<<"$(copy_script "$sample")"
  for tiers in tier1 tier1,tier2 tier1,tier3 tier1,tier2,tier3; do
    for matching in N Y; do
      figures=$(merge_once "$sample" "$tiers" "$matching") || exit 1
      read -r patients rows seconds peak floor check <<<"$figures"
      read -r beforeSeconds beforeRatio <<<"$(before_of "$n" "$tiers" "$matching")"
      [ "$tiers,$matching" = "tier1,tier2,tier3,N" ] && full_time[$n]=$seconds
      awk -v n="$n" -v t="$tiers" -v m="$matching" -v p="$patients" -v r="$rows" -v s="$seconds" \
        -v k="$peak" -v f="$floor" -v c="$check" -v bs="$beforeSeconds" -v br="$beforeRatio" \
        -v sc="$(echo "$scriptRows + $scriptFiles" | bc -l)" 'BEGIN {
          printf "%-8s %-18s %-5s %9d %9d %8.2f %10.0f %10.0f %9.1f %8.3f %6.1f %8.2f %9s %9s %9.2f %8.1f\n",
                 n, t, m, p, r, s, p / s, r / s, k / 1024, f, (f > 0 ? s / f : 0), c, bs, br, sc, (sc > 0 ? s / sc : 0) }'
    done
  done
done
if [ ${#SIZES[@]} -gt 1 ]; then
  first=${SIZES[0]} last=${SIZES[${#SIZES[@]}-1]}
  awk -v a="$first" -v b="$last" -v ta="${full_time[$first]}" -v tb="${full_time[$last]}" 'BEGIN {
    printf "\nGrowth, TIER 1-3 without matching: %g times the patients took %.2f times the time\n", b / a, tb / ta }'
fi
echo
for n in "${SIZES[@]}"; do
  read -r scriptRows scriptFiles <<<"$(copy_script "$(sample_folder "$n")")"
  awk -v n="$n" -v r="$scriptRows" -v f="$scriptFiles" 'BEGIN {
    printf "Hand-written copy script, FROM %s: %.2f s for the rows, %.2f s for the files\n", n, r, f }'
done

# The same FROM into larger and larger INTO practices, TIER 1-3 without
# matching: with the backup of INTO (a copy of the whole file, so it grows
# with INTO by its nature) and without it (BackupInto=N, the merge alone).
smallest=$(sample_folder "${SIZES[0]}")
echo
printf "%-22s %9s %8s %9s %10s %9s\n" "FROM ${SIZES[0]} into INTO of" "rows" "seconds" "peak MB" "no backup" "peak MB"
declare -A into_time into_time_alone
for n in "${SIZES[@]}"; do
  sample=$(sample_folder "$n")
  figures=$(merge_once "$sample" tier1,tier2,tier3 N "$smallest") || exit 1
  read -r _ rows seconds peak _ _ <<<"$figures"
  figures=$(merge_once "$sample" tier1,tier2,tier3 N "$smallest" N) || exit 1
  read -r _ _ alone alonePeak _ _ <<<"$figures"
  into_time[$n]=$seconds into_time_alone[$n]=$alone
  awk -v n="$n" -v r="$rows" -v s="$seconds" -v k="$peak" -v a="$alone" -v ak="$alonePeak" \
    'BEGIN { printf "%-22s %9d %8.2f %9.1f %10.2f %9.1f\n", n " patients", r, s, k / 1024, a, ak / 1024 }'
done
if [ ${#SIZES[@]} -gt 1 ]; then
  for n in "${SIZES[@]:1}"; do
    awk -v a="$first" -v b="$n" -v ta="${into_time[$first]}" -v tb="${into_time[$n]}" \
      -v aa="${into_time_alone[$first]}" -v ab="${into_time_alone[$n]}" 'BEGIN {
      printf "Growth, %g times INTO: %.2f times the time with the backup, %.2f without\n", b / a, tb / ta, ab / aa }'
  done
fi
