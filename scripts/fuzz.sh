#!/usr/bin/env bash
# The libFuzzer targets of tests/fuzz.
#
#   scripts/fuzz.sh TARGET|all SECONDS   fuzz each target for SECONDS on all
#                                        cores (FUZZ_JOBS=N for fewer), then
#                                        list executions, coverage and findings
#   scripts/fuzz.sh --replay             run every input of every corpus once
#   scripts/fuzz.sh --ci SECONDS         build, replay, then fuzz each target
#                                        for SECONDS, two targets at a time
#   scripts/fuzz.sh --list               the targets
#
# The targets are built with clang-16 (ASan, UBSan, libFuzzer) into
# build-fuzz/ (FUZZ_BUILD=DIR for another folder). Each target starts from
# its committed corpus (tests/fuzz/corpus/TARGET), the bundled issue's
# sources and, when a build has made them, the issue's data files
# (build/issue) and the real modules the music tests fetch
# (build/test-data/music); FUZZ_ISSUE_DIR and FUZZ_MODULES_DIR name others.
# What a run finds goes to build-fuzz/fuzz-corpus/TARGET (new inputs) and
# build-fuzz/fuzz-findings/TARGET (crashes, leaks, hangs); a finding, once
# fixed, belongs in the committed corpus as a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${FUZZ_BUILD:-build-fuzz}
issue_dir=${FUZZ_ISSUE_DIR:-build/issue}
modules_dir=${FUZZ_MODULES_DIR:-build/test-data/music}
# A smaller quarantine and shorter allocation stacks than ASan's defaults:
# the targets build a whole machine per input, and most of a run went into
# paging freed machines.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32:malloc_context_size=8}
targets=(article module frame devices script
         magtool_source magtool_unpack magtool_frame magtool_score magtool_mod)

usage() {
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}

build_targets() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang-16 CXX=clang++-16 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DDISKMAG_FUZZ=ON >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
  fi
  cmake --build "$build" -j"$(nproc)" --target fuzz_targets
}

# Extra seeds of a target, copied into $build/fuzz-seeds/TARGET.
stage_seeds() {
  local t=$1 dir=$build/fuzz-seeds/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  case $t in
    article)
      # The settings byte (no mouse, four actions: down, enter, right, escape)
      # before the bundled article file.
      if [ -f "$issue_dir/Data.000" ]; then
        { printf '\004\001\004\003\005'; cat "$issue_dir/Data.000"; } >"$dir/bundled-issue-opened"
      fi ;;
    module|magtool_mod)
      for f in "$issue_dir"/Data.00[123] "$modules_dir"/*.mod; do
        [ -f "$f" ] && cp "$f" "$dir/"
      done ;;
    frame)
      [ -f "$issue_dir/Data.004" ] && cp "$issue_dir/Data.004" "$dir/" ;;
    magtool_source) cp issue/issue.txt "$dir/" ;;
    magtool_unpack) [ -f "$issue_dir/Data.000" ] && cp "$issue_dir/Data.000" "$dir/" ;;
    magtool_frame)
      cp issue/frame.png "$dir/"
      [ -f "$issue_dir/Data.004" ] && cp "$issue_dir/Data.004" "$dir/" ;;
    magtool_score) cp issue/tunes/*.score "$dir/" ;;
  esac
  return 0
}

# Options of a target: the longest input worth making, a time-out that
# marks a hang (the targets bound their own virtual time).
target_options() {
  case $1 in
    article) echo "-max_len=61000 -timeout=60" ;;
    module|magtool_mod) echo "-max_len=70000 -timeout=60" ;;
    frame) echo "-max_len=20000 -timeout=60" ;;
    *) echo "-max_len=16384 -timeout=25" ;;
  esac
}

replay() {
  local t=$1
  stage_seeds "$t"
  # shellcheck disable=SC2046
  "$build/tests/fuzz/fuzz_$t" -runs=0 -timeout=60 \
    "tests/fuzz/corpus/$t" "$build/fuzz-seeds/$t" >"$build/fuzz-logs/replay-$t.log" 2>&1 || {
    tail -60 "$build/fuzz-logs/replay-$t.log"
    echo "fuzz: replaying the corpus of $t failed" >&2
    return 1
  }
  echo "fuzz: $t: $(find "tests/fuzz/corpus/$t" "$build/fuzz-seeds/$t" -type f | wc -l) inputs replayed"
}

# Fuzzes target $1 for $2 seconds with $3 jobs; a summary line at the end.
fuzz_target() {
  local t=$1 seconds=$2 jobs=$3
  local work=$build/fuzz-corpus/$t findings=$build/fuzz-findings/$t log=$build/fuzz-logs/$t.log
  mkdir -p "$work" "$findings"
  stage_seeds "$t"
  local parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
  local status=0
  # shellcheck disable=SC2046
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 ${FUZZ_SEED:+-seed=$FUZZ_SEED} \
    -artifact_prefix="$findings/" $(target_options "$t") "${parallel[@]}" \
    "$work" "tests/fuzz/corpus/$t" "$build/fuzz-seeds/$t" >"$log" 2>&1 || status=$?
  summarize "$t" "$log" "$findings"
  if [ "$status" -ne 0 ]; then
    grep -E -A30 '^==[0-9]+==ERROR|runtime error|^==[0-9]+== ERROR|deadly signal|Timeout|out-of-memory' "$log" | head -80 || true
    echo "fuzz: $t found a fault; its input is in $findings" >&2
    return 1
  fi
}

# "TARGET: N executions, cov C, ft F, corpus K, findings M" from a log.
summarize() {
  local t=$1 log=$2 findings=$3
  local execs cov ft corp
  # Plain runs end with stat::number_of_executed_units; fork mode counts on
  # its status lines.
  # (A run that stopped early may lack any of these lines.)
  execs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | awk '{s += $2} END {print s + 0}' || true)
  if [ "${execs:-0}" = 0 ]; then
    execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
  fi
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | awk '{print $2}' || true)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | awk '{print $2}' || true)
  corp=$(grep -oE 'corp: [0-9]+' "$log" | tail -1 | awk '{print $2}' || true)
  echo "fuzz: $t: ${execs:-0} executions, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}," \
    "findings $(find "$findings" -type f | wc -l)"
}

[ $# -ge 1 ] || usage
mkdir -p "$build/fuzz-logs" 2>/dev/null || true
case $1 in
  --list)
    printf '%s\n' "${targets[@]}" ;;
  --replay)
    build_targets
    mkdir -p "$build/fuzz-logs"
    for t in "${targets[@]}"; do replay "$t"; done ;;
  --ci)
    seconds=${2:?usage: fuzz.sh --ci SECONDS}
    # A fixed seed: the gate's short runs try the same inputs every time, so a
    # red CI means a change broke something, not that this run was lucky.
    # New findings are the long runs' business.
    export FUZZ_SEED=${FUZZ_SEED:-1}
    build_targets
    mkdir -p "$build/fuzz-logs"
    for t in "${targets[@]}"; do replay "$t"; done
    # Two targets at a time, one per core.
    failed=0
    pids=()
    for t in "${targets[@]}"; do
      fuzz_target "$t" "$seconds" 1 &
      pids+=($!)
      if [ ${#pids[@]} -ge 2 ]; then
        wait "${pids[0]}" || failed=1
        pids=("${pids[@]:1}")
      fi
    done
    for p in "${pids[@]}"; do wait "$p" || failed=1; done
    exit $failed ;;
  -h|--help)
    usage ;;
  *)
    [ $# -eq 2 ] || usage
    seconds=$2
    jobs=${FUZZ_JOBS:-$(nproc)}
    build_targets
    mkdir -p "$build/fuzz-logs"
    if [ "$1" = all ]; then
      list=("${targets[@]}")
    else
      printf '%s\n' "${targets[@]}" | grep -qx "$1" || { echo "fuzz: no target '$1' (fuzz.sh --list)" >&2; exit 2; }
      list=("$1")
    fi
    failed=0
    for t in "${list[@]}"; do fuzz_target "$t" "$seconds" "$jobs" || failed=1; done
    exit $failed ;;
esac
