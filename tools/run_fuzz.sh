#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build (./test.sh --fuzz SECONDS calls this).
#   tools/run_fuzz.sh BUILD_DIR SECONDS [TARGET ...]
# Each target (all of build/fuzz/fuzz_* unless named) runs SECONDS on its corpus: the
# inputs it found in earlier runs (BUILD_DIR/fuzz-work/TARGET, where new ones go), the
# seeds (BUILD_DIR/fuzz-seeds/TARGET) and the kept inputs (fuzz/corpus/TARGET). Up to
# KEST_FUZZ_JOBS targets (default: the processor count) run at once. A crash, a leak, a
# sanitizer report or a hang fails the run; the input is left in BUILD_DIR/fuzz-crashes/TARGET/
# and belongs in fuzz/corpus/TARGET/ once the loader is mended, so the tests replay it.
set -uo pipefail
KEST_ROOT=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2
shift 2
jobs=${KEST_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe" | sed 's/^fuzz_//')")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "No fuzz targets in $build/fuzz" >&2
  exit 1
fi

mkdir -p "$build/fuzz-logs"
run_one() {
  local t=$1
  local exe="$build/fuzz/fuzz_$t"
  local work="$build/fuzz-work/$t" crashes="$build/fuzz-crashes/$t"
  mkdir -p "$work" "$crashes"
  local dirs=("$work" "$build/fuzz-seeds/$t")
  [ -d "$KEST_ROOT/fuzz/corpus/$t" ] && dirs+=("$KEST_ROOT/fuzz/corpus/$t")
  # Leaks are faults too; a single input running 20 s is a hang.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$KEST_ROOT/fuzz/lsan.supp} \
    "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "${dirs[@]}" >"$build/fuzz-logs/$t.log" 2>&1
  echo $? >"$build/fuzz-logs/$t.rc"
}

echo "Fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time (logs in $build/fuzz-logs)"
for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/fuzz_$t" ]; then
    echo "No fuzz target $t" >&2
    exit 1
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n
  done
  run_one "$t" &
done
wait

failed=0
printf '%-16s %12s %10s %8s  %s\n' target executions "exec/s" corpus result
for t in "${targets[@]}"; do
  log="$build/fuzz-logs/$t.log"
  rc=$(cat "$build/fuzz-logs/$t.rc" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  units=$(find "$build/fuzz-work/$t" -type f | wc -l)
  result=ok
  if [ "$rc" != 0 ]; then
    failed=1
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
    result="FAILED (exit $rc) ${artifact:-see $log}"
  fi
  printf '%-16s %12s %10s %8s  %s\n' "$t" "${runs:-?}" "${speed:-?}" "$units" "$result"
done
exit $failed
