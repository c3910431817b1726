#!/usr/bin/env bash
# Runs fuzz targets of a fuzz-preset build, each for a set time on a copy of its seed corpus
# (what it finds to keep goes to the copy, the committed corpus stays as it is).
#   fuzz/run-targets.sh BUILD_DIR SECONDS PARALLEL TARGET...
# A finding is written to BUILD_DIR/findings/TARGET/ and makes the run fail. Each target's
# last status line (executions, coverage) is printed at the end, with its executions per second
# of processor time: on a busy machine libFuzzer's exec/s (per second of the clock) says more
# about the machine than about the target.
set -euo pipefail
build="$1" seconds="$2" parallel="$3"
shift 3
source_dir="$(cd "$(dirname "$0")" && pwd)"

run_one() {
  local build="$1" seconds="$2" source_dir="$3" target="$4"
  local corpus="$build/corpus/$target" findings="$build/findings/$target" log="$build/logs/$target.log"
  if [ ! -x "$build/fuzz/fuzz_$target" ]; then
    echo "$target: no program $build/fuzz/fuzz_$target (is it in fuzz/CMakeLists.txt?)" >&2
    return 1
  fi
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  cp -n "$source_dir/corpus/$target/"* "$corpus/" 2>/dev/null || true
  local status=0 TIMEFORMAT='%U %S' cpu
  cpu="$( { time nice -n 10 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 ; } 2>&1 )" || status=$?
  local last
  last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
  local runs
  runs="$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)"
  local per_cpu
  per_cpu="$(awk -v runs="${runs:-0}" -v cpu="$cpu" 'BEGIN { split(cpu, t, " "); s = t[1] + t[2]; if (s > 0) printf "%.0f", runs / s; else print "?" }')"
  printf '%-14s %s executions, %s per processor second; %s\n' "$target" "${runs:-?}" "$per_cpu" "${last:-no status line}"
  if [ "$status" != 0 ]; then
    echo "$target: finding (exit $status), see $log and $findings/" >&2
    return 1
  fi
}
export -f run_one

# AddressSanitizer holds freed memory back (256 MiB by default) to catch its use after the free.
# Every execution then writes to memory no recent one has touched, and the page faults cost the
# targets up to two thirds of their speed (measured: 1.4 to 3 times fewer executions per processor
# second, the HTML target losing most). 16 MiB still spans far more than one execution
# frees. An ASAN_OPTIONS of the caller's comes after, so it decides.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

printf '%s\n' "$@" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ "$build" "$seconds" "$source_dir" {}
