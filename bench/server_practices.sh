# Sourced by the server benchmarks: a throwaway local PostgreSQL server
# (scripts/pg-cluster, durable: fsync and synchronous commit on) in
# $WORK/pg, kept there for the next run, and tessel-sample practices on it.
#
#   server_start              BASE becomes the server's conninfo (the one in
#                             $WORK/pg when it still answers, else a new one);
#                             its background analysis is off
#   conninfo DB               the conninfo of database DB on it
#   sql TEXT                  runs TEXT on it (fails on an error)
#   server_sample N           the folder of the N-patient sample (seed 1),
#                             databases from_N and into_N, written once
#   server_run_folder SAMPLE N FOLDER
#                             FOLDER becomes a fresh copy of the sample folder
#                             whose practices are fresh copies of its
#                             databases (run_from, run_into)
#
# Needs ROOT, WORK and SAMPLE (bench/build_dir.sh's find_programs) and psql.

server_start() {
  CLUSTER="$WORK/pg"
  if [ -f "$CLUSTER/conninfo" ] && psql "$(cat "$CLUSTER/conninfo")" -Atqc "SELECT 1" >/dev/null 2>&1; then
    BASE=$(cat "$CLUSTER/conninfo")
  else
    "$ROOT/scripts/pg-cluster" stop "$CLUSTER" >/dev/null 2>&1 || rm -rf "$CLUSTER"
    BASE=$("$ROOT/scripts/pg-cluster" start "$CLUSTER")
  fi
  # The samples stand as freshly written (restored, migrated) practices do:
  # no planner statistics, which the program must then gather itself. The
  # server's background analysis is off, so it cannot gather them at a
  # moment that depends on how long the runs before took.
  sql "ALTER SYSTEM SET autovacuum = off"
  sql "SELECT pg_reload_conf()"
}

conninfo() { echo "${BASE% dbname=*} dbname=$1"; }

sql() { PGOPTIONS=--client-min-messages=warning psql "$BASE" -Atq -v ON_ERROR_STOP=1 -c "$1" >/dev/null; }

server_sample() {
  local n=$1 folder="$WORK/server-$1"
  if [ ! -f "$folder/TESSEL.ini" ] || [ ! -f "$folder/.without-statistics" ]; then
    rm -rf "$folder"
    sql "DROP DATABASE IF EXISTS from_$n"
    sql "DROP DATABASE IF EXISTS into_$n"
    sql "CREATE DATABASE from_$n"
    sql "CREATE DATABASE into_$n"
    "$SAMPLE" "$folder" --patients "$n" --seed 1 --engine postgresql \
      --conninfo-from "$(conninfo "from_$n")" --conninfo-into "$(conninfo "into_$n")" >/dev/null
    touch "$folder/.without-statistics"
  fi
  echo "$folder"
}

server_run_folder() {
  local sample=$1 n=$2 folder=$3
  rm -rf "$folder"
  cp -r "$sample" "$folder"
  for side in from into; do
    sql "DROP DATABASE IF EXISTS run_$side"
    sql "CREATE DATABASE run_$side TEMPLATE ${side}_$n"
  done
  sed -i "s/dbname=into_$n\$/dbname=run_into/" "$folder/clinora.ini"
  sed -i "s/dbname=from_$n\$/dbname=run_from/" "$folder/clinora2.ini"
}
