# Sourced by the merge benchmarks. pick_build SCRIPT ARG...: BUILD becomes the
# first ARG when it is not a number, else the build of the default preset
# (build/default, what scripts/setup makes) or, when only that one is there,
# the ci preset's (build/ci); REST holds the other ARGs. Exits 2 when there is
# no build.
pick_build() {
  local script=$1
  shift
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  REST=("$@")
  if [ ${#REST[@]} -gt 0 ] && ! [[ ${REST[0]} =~ ^[0-9]+$ ]]; then
    BUILD=${REST[0]}
    REST=("${REST[@]:1}")
    return
  fi
  BUILD=
  for preset in default ci; do
    if [ -x "$root/build/$preset/app/exe/tessel" ] && [ -x "$root/build/$preset/tools/tessel-sample" ]; then
      BUILD="$root/build/$preset"
      return
    fi
  done
  echo "$script: no build in $root/build/default or $root/build/ci; run scripts/setup first" >&2
  exit 2
}

# find_programs SCRIPT: TESSEL and SAMPLE become the full paths of BUILD's
# tessel and tessel-sample. Exits 2 when either is missing.
find_programs() {
  local script=$1
  TESSEL=$(realpath -e "$BUILD/app/exe/tessel" 2>/dev/null) || { echo "$script: no tessel in $BUILD/app/exe" >&2; exit 2; }
  SAMPLE=$(realpath -e "$BUILD/tools/tessel-sample" 2>/dev/null) || { echo "$script: no tessel-sample in $BUILD/tools" >&2; exit 2; }
}

# bench_work_folder: WORK becomes TESSEL_BENCH_DIR, whose samples and server
# are kept for the next run (KEEP=yes), or else a temporary folder that is
# removed at exit, with the server a run started in it ($WORK/pg) stopped.
bench_work_folder() {
  WORK=${TESSEL_BENCH_DIR:-}
  KEEP=yes
  if [ -z "$WORK" ]; then
    WORK=$(mktemp -d) || exit 2
    KEEP=no
    trap remove_bench_work_folder EXIT
    # Run as root, the server runs as postgres and must pass through to its
    # own folder ($WORK/pg) inside this one.
    chmod 711 "$WORK" || exit 2
  fi
  mkdir -p "$WORK" || exit 2
}

remove_bench_work_folder() {
  if [ -d "$WORK/pg" ]; then "$(dirname "${BASH_SOURCE[0]}")/../scripts/pg-cluster" stop "$WORK/pg" >/dev/null 2>&1 || true; fi
  rm -rf "$WORK"
}

# sample_folder N: the folder of tessel-sample's N-patient practice (seed 1)
# in WORK, written once and reused after.
sample_folder() {
  local n=$1 folder="$WORK/sample-$1"
  if [ ! -f "$folder/TESSEL.ini" ]; then
    rm -rf "$folder"
    "$SAMPLE" "$folder" --patients "$n" --seed 1 >/dev/null
  fi
  echo "$folder"
}
