#!/usr/bin/env bash
# The libFuzzer targets of tests/fuzz.
#
#   scripts/fuzz.sh TARGET|all SECONDS   fuzz each target for SECONDS on all
#                                        cores (FUZZ_JOBS=N for fewer), then
#                                        list executions, coverage and findings
#   scripts/fuzz.sh --replay             run every input of every corpus once
#   scripts/fuzz.sh --build              build the targets only
#   scripts/fuzz.sh --ci SECONDS         build, replay, then fuzz each target
#                                        for SECONDS, two targets at a time
#   scripts/fuzz.sh --rates [SECONDS]    executions a second of each target
#                                        (FUZZ_TARGETS="a b" for some): one job on
#                                        one core for SECONDS (default 30),
#                                        from the corpora and the seeds (with
#                                        FUZZ_RATES_SEEDS=0 the committed
#                                        corpora alone), a fixed seed
#   scripts/fuzz.sh --merge              add what the long runs found and the
#                                        committed corpus lacks to it (-merge=1;
#                                        FUZZ_TARGETS="a b" for some)
#   scripts/fuzz.sh --coverage           per-file source coverage of the readers
#                                        from the committed corpora (llvm-cov)
#   scripts/fuzz.sh --list               the targets
#
# The targets are built with clang-16 (ASan, UBSan, libFuzzer) into
# build-fuzz/ (FUZZ_BUILD=DIR for another folder). Each target starts from
# its committed corpus (tests/fuzz/corpus/TARGET), the bundled issue's
# sources and, when a build has made them, the issue's data files
# (build/issue) and the real modules the music tests fetch
# (build/test-data/music); FUZZ_ISSUE_DIR and FUZZ_MODULES_DIR name others.
# A long run on a busy machine is best made with FUZZ_JOBS=1: fork mode
# starts a fresh process (and set-up) every few seconds.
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
# Whether --rates starts from the seeds as well as the committed corpora.
rates_with_seeds=$([ "${FUZZ_RATES_SEEDS:-1}" = 0 ] && echo no || echo yes)
targets=(article module frame devices script
         magtool_source magtool_unpack magtool_frame magtool_score magtool_mod)

usage() {
  sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}

build_targets() {
  # FUZZ_PREBUILT=1: the targets as they are built (a long run started at a
  # low priority beside other builds spends minutes on make's checks alone).
  [ -z "${FUZZ_PREBUILT:-}" ] || return 0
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
# marks a hang (the targets bound their own virtual time). A score's cost
# follows its text, so a score run that takes seconds or much memory is a
# finding.
target_options() {
  case $1 in
    magtool_score) echo "-max_len=16384 -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=256" ;;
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

# The rate of target $1 over $2 seconds: one job, pinned to one core (the
# last), a fixed seed, new inputs kept apart from the long runs' corpus.
measure_rate() {
  local t=$1 seconds=$2
  local work=$build/fuzz-rates/$t log=$build/fuzz-logs/rate-$t.log
  rm -rf "$work"
  mkdir -p "$work"
  # The bundled issue's files and the real modules are the largest inputs
  # (a real module costs a module run twenty times a small one's): with
  # FUZZ_RATES_SEEDS=0 the rate is that of the committed corpus alone.
  local seeds=()
  stage_seeds "$t"
  [ "$rates_with_seeds" = yes ] && seeds=("$build/fuzz-seeds/$t")
  local pin=()
  command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")
  # The processor time the run had (user and system, from the shell's
  # `times`), beside the wall time: on a shared machine the run gets less
  # than its core, and executions per processor second show the target's
  # own speed.
  local cpu
  # shellcheck disable=SC2046
  cpu=$({
    "${pin[@]}" "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -seed=1 \
      -artifact_prefix="$work/" $(target_options "$t") \
      "$work" "tests/fuzz/corpus/$t" "${seeds[@]}" >"$log" 2>&1 || true
    times
  } | tail -1 | awk '{n = 0; for (i = 1; i <= 2; ++i) {split($i, p, /[ms]/); n += p[1] * 60 + p[2]} print n}')
  local execs time
  execs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | awk '{print $2}' | tail -1)
  time=$(grep -oE 'Done [0-9]+ runs in [0-9]+ second' "$log" | awk '{print $5}' | tail -1)
  [ -n "$time" ] && [ "$time" -gt 0 ] || time=$seconds
  printf '%-16s %10s executions in %4s s: %7s /s; %6s s of processor: %7s /processor s\n' \
    "$t" "${execs:-?}" "$time" "$(awk -v e="${execs:-0}" -v s="$time" 'BEGIN {printf "%.0f", e / s}')" \
    "$cpu" "$(awk -v e="${execs:-0}" -v s="$cpu" 'BEGIN {printf "%.0f", (s > 0 ? e / s : 0)}')"
}

# The readers of outside data whose coverage --coverage reports: the program's
# article file, frame picture and modules (and the file layer and card driver
# they read through), the headless script and its key names, the emulated
# PC (its DOS files, devices and BIOS), and magtool's article source, file and
# layout, modules (and check's reading of them), scores and frame PNG.
coverage_files=(src/content/article_file.cpp src/content/magazine_screen.cpp src/browser/article_reader.cpp
                src/browser/contents_menu.cpp src/shell/dos_services.cpp
                src/music/mod_loader.cpp src/music/gus.cpp src/music/player.cpp src/music/effects.cpp
                src/music/playback.cpp src/frontends/headless/script.cpp src/frontends/keys.cpp src/platform/host
                tools/magtool/article_source.cpp tools/magtool/article_file.cpp
                tools/magtool/article_layout.cpp tools/magtool/mod_file.cpp tools/magtool/mod_info.cpp
                tools/magtool/issue/check.cpp tools/magtool/mod_score.cpp tools/magtool/score
                tools/magtool/mod_synth.cpp tools/magtool/frame_picture.cpp)

# Every target once more with clang's source coverage (in $build-cov, no
# sanitizers), run over its committed corpus and seeds; the report per
# file goes to $build/coverage/report.txt, the lines no input reaches to
# $build/coverage/unreached.txt.
coverage() {
  local cov=$build-cov out=$build/coverage
  if [ ! -f "$cov/CMakeCache.txt" ]; then
    CC=clang-16 CXX=clang++-16 cmake -S . -B "$cov" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISKMAG_FUZZ=ON \
      -DDISKMAG_FUZZ_COVERAGE=ON >"$cov.configure.log" 2>&1 || { cat "$cov.configure.log"; exit 1; }
  fi
  cmake --build "$cov" -j"$(nproc)" --target fuzz_targets
  rm -rf "$out"
  mkdir -p "$out"
  local objects=()
  for t in "${targets[@]}"; do
    stage_seeds "$t"
    LLVM_PROFILE_FILE="$out/$t.profraw" "$cov/tests/fuzz/fuzz_$t" -runs=0 -timeout=120 \
      "tests/fuzz/corpus/$t" "$build/fuzz-seeds/$t" >"$out/$t.log" 2>&1 || { tail -20 "$out/$t.log"; exit 1; }
    # The first binary is llvm-cov's argument, the others are -object.
    [ ${#objects[@]} -eq 0 ] && objects=("$cov/tests/fuzz/fuzz_$t") || objects+=(-object "$cov/tests/fuzz/fuzz_$t")
  done
  llvm-profdata-16 merge -sparse "$out"/*.profraw -o "$out/corpora.profdata"
  llvm-cov-16 report -instr-profile="$out/corpora.profdata" "${objects[@]}" "${coverage_files[@]}" >"$out/report.txt"
  llvm-cov-16 export -format=lcov -instr-profile="$out/corpora.profdata" "${objects[@]}" "${coverage_files[@]}" |
    awk -F'[:,]' -v root="$root/" '/^SF:/ {file = $2; if (index(file, root) == 1) file = substr(file, length(root) + 1)}
                                    /^DA:/ && $3 == 0 {lines[file] = lines[file] " " $2}
                                    END {for (f in lines) print f ":" lines[f]}' | sort >"$out/unreached.txt"
  cat "$out/report.txt"
  echo "fuzz: lines no input reaches: $out/unreached.txt"
}

# Adds to each committed corpus the inputs of the long runs that reach an
# edge it does not: the corpus only grows by what is new.
merge_corpora() {
  local list
  read -r -a list <<<"${FUZZ_TARGETS:-${targets[*]}}"
  for t in "${list[@]}"; do
    [ -d "$build/fuzz-corpus/$t" ] || continue
    local before
    before=$(find "tests/fuzz/corpus/$t" -type f | wc -l)
    # shellcheck disable=SC2046
    # Edges only (no hit counts): the committed corpora stay small.
    "$build/tests/fuzz/fuzz_$t" -merge=1 -use_counters=0 $(target_options "$t") "tests/fuzz/corpus/$t" \
      "$build/fuzz-corpus/$t" >"$build/fuzz-logs/merge-$t.log" 2>&1 || {
      tail -30 "$build/fuzz-logs/merge-$t.log"
      return 1
    }
    echo "fuzz: $t: corpus $before -> $(find "tests/fuzz/corpus/$t" -type f | wc -l) inputs," \
      "$(du -sk "tests/fuzz/corpus/$t" | cut -f1) KiB"
  done
}

[ $# -ge 1 ] || usage
mkdir -p "$build/fuzz-logs" 2>/dev/null || true
case $1 in
  --list)
    printf '%s\n' "${targets[@]}" ;;
  --build)
    build_targets ;;
  --rates)
    seconds=${2:-30}
    build_targets
    mkdir -p "$build/fuzz-logs"
    read -r -a list <<<"${FUZZ_TARGETS:-${targets[*]}}"
    echo "fuzz: rates, $seconds s a target, one job, $([ "$rates_with_seeds" = yes ] && echo "corpora and seeds" || echo "committed corpora alone");" \
      "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    for t in "${list[@]}"; do measure_rate "$t" "$seconds"; done
    echo "fuzz: load average after: $(cut -d' ' -f1-3 /proc/loadavg)" ;;
  --merge)
    build_targets
    merge_corpora ;;
  --coverage)
    coverage ;;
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
