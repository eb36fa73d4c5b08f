#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine and runs the whole test
# suite: the unit and end-to-end tests, the same tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the real-mode compile
# check of the program's sources, and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage says when it starts, so a slow CI run shows where its time went.
stage() { echo "== $1 (at ${SECONDS} s)"; }
scripts/install-deps.sh

stage "build"
# The benchmarks are not run here; whoever measures builds them
# (scripts/build.sh build -DDISKMAG_BENCHMARKS=ON). Line tables only: the
# same code, file and line in every backtrace, less of the compiler's work
# than full debug information.
scripts/build.sh build -DDISKMAG_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

# The window's sound under load and its sound against its picture, the web
# page's sound against its picture, and DISKMAG.EXE's sound in DOSBox
# against the rows measure real-time behaviour: they run first, alone,
# before any background work starts (beside the other browser tests and the
# package build the page once found its output short and rightly lengthened
# its lead past the bound; beside the background build at idle priority
# DOSBox once dropped a note). A real-time test that fails runs once more,
# and the output says which and at what load: on an idle machine the window
# under two busy processes met a single short callback in about one run of
# ten; a fault of the pacing fails both tries. This is the suite's only
# second try: no test or harness retries by itself.
real_time='^window_|^web[.]real_time$|^dosbox_session_matches_the_emulated_pc$'
stage "test: the real-time tests of the window, the page and DOSBox"
if ! (cd build && ctest --output-on-failure -R "$real_time"); then
  echo "== the real-time tests that failed above run once more (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
  (cd build && ctest --output-on-failure --rerun-failed)
fi

stage "sanitizer and fuzz builds started in the background (log: build-sanitize.log)"
background_build() {
  # The tests with every ASan and UBSan check on every file, in a clang
  # build of their own; it reads the real modules the normal build's tests
  # fetch.
  CC=clang-16 CXX=clang++-16 scripts/build.sh build-sanitize -DDISKMAG_SANITIZE=ON \
    -DDISKMAG_BENCHMARKS=OFF -DDISKMAG_TEST_DATA="$PWD/build/test-data" >build-sanitize.log 2>&1 ||
    { echo "sanitizer build failed" >>build-sanitize.log; return 1; }
  # The fuzz targets only, in their own tuned build (tests/fuzz/CMakeLists.txt
  # leaves a few checks out of the hottest files there, for speed).
  FUZZ_BUILD_JOBS=2 scripts/fuzz.py build >>build-sanitize.log 2>&1 ||
    { echo "fuzz build failed" >>build-sanitize.log; return 1; }
}
# setsid gives the build a session of its own, and with it a scheduler
# autogroup of its own, which the kernel shares the processor with as with
# any other session whatever the priority of the tasks in it: the
# autogroup itself is given nice 19 so that the build really takes only
# what the tests leave.
setsid chrt --idle 0 nice -n 19 bash -c \
  "echo 19 >/proc/self/autogroup 2>/dev/null || true; $(declare -f background_build); background_build" &
builds=$!
# A failing stage below ends the script: the background builds (their own
# process group) end with it.
trap 'kill -- -$builds 2>/dev/null || true' EXIT

stage "test"
(cd build && ctest --output-on-failure -j2 -E "$real_time")

stage "real-mode compile check"
scripts/check-real-mode.sh

stage "waiting for the sanitizer and fuzz builds"
status=0
wait $builds || status=$?
trap - EXIT
if [ $status -ne 0 ]; then
  tail -60 build-sanitize.log
  exit 1
fi

stage "test under ASan and UBSan"
# Tests that run outside programs (DOSBox, a browser, the package tools) or
# build with another compiler carry a label and run once, above.
# Every check ASan has, the ones off by default included: leaks, a use of a
# stack variable after its function returned, and globals initialised in an
# order that reads one before it is set.
asan_checks=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
(cd build-sanitize && ASAN_OPTIONS=$asan_checks UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2 -LE 'dosbox|browser|package|fuzz|soak')

stage "fuzz targets: every corpus replayed, then 10 s of each"
# clang-16 with libFuzzer, ASan and UBSan, built above in build-fuzz/; the
# seeds include the issue's data files and the real modules fetched above.
# The gate's runs are short and seeded: they catch what a change breaks;
# the long runs (scripts/fuzz.py run TARGET SECONDS) are for finding new
# faults.
scripts/fuzz.py ci 10
stage "done"
