#!/bin/bash -eu
# Builds every fuzz target of tests/fuzz the way a hosted fuzzing service
# (ClusterFuzzLite, OSS-Fuzz) expects: with its compilers and flags ($CC,
# $CXX, $CFLAGS, $CXXFLAGS: its sanitizer and coverage options), linked with
# its engine ($LIB_FUZZING_ENGINE), and each target with its seed corpus
# (fuzz_NAME_seed_corpus.zip) and options (fuzz_NAME.options) in $OUT.
# (The project is C++ only: $CC and $CFLAGS go unused.)
# $SRC/diskmag is the source tree (or, unset, the tree this script is in);
# the build goes to $WORK.
here=$(cd "$(dirname "$0")/.." && pwd)
source_tree=${SRC:+$SRC/diskmag}
[ -n "$source_tree" ] && [ -f "$source_tree/CMakeLists.txt" ] || source_tree=$here
build=$WORK/diskmag-fuzz
# The build type's own flags are left out: the service's are the ones that
# count (NDEBUG as in every other build).
cmake -S "$source_tree" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-DNDEBUG \
  -DDISKMAG_FUZZ=ON -DDISKMAG_FUZZ_ENGINE="$LIB_FUZZING_ENGINE" -DDISKMAG_BENCHMARKS=OFF
cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-$(nproc)}" --target fuzz_targets
FUZZ_BUILD=$build FUZZ_PREBUILT=1 python3 "$source_tree/scripts/fuzz.py" package "$OUT"
