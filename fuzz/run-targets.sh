#!/usr/bin/env bash
# Runs fuzz targets of a fuzz-preset build, each for a set time on a copy of its seed corpus
# (what it finds to keep goes to the copy, the committed corpus stays as it is).
#   fuzz/run-targets.sh BUILD_DIR SECONDS PARALLEL TARGET...
# A finding is written to BUILD_DIR/findings/TARGET/ and makes the run fail. Each target's
# last status line (executions, coverage) is printed at the end.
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
  local status=0
  nice -n 10 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status=$?
  local last
  last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
  local runs
  runs="$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)"
  printf '%-14s %s executions; %s\n' "$target" "${runs:-?}" "${last:-no status line}"
  if [ "$status" != 0 ]; then
    echo "$target: finding (exit $status), see $log and $findings/" >&2
    return 1
  fi
}
export -f run_one

printf '%s\n' "$@" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ "$build" "$seconds" "$source_dir" {}
