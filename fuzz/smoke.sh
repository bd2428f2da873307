#!/usr/bin/env bash
# A short run of every fuzz target, each on its own corpus directory under
# build-fuzz/corpus/<target>/, seeded by the tests (TALYX_FUZZ_CORPUS).
# Fails when a target finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${TALYX_FUZZ_SECONDS:-20}
# The tests of the default build write their seeds into the corpus when asked.
export TALYX_FUZZ_CORPUS=$PWD/build-fuzz/corpus
for tests in build/tests/compiler_tests build/tests/exchange_tests build/tests/formula_tests build/tests/graph_tests build/tests/macro_tests; do
  "$tests" --gtest_filter='*FuzzSeeds*' >/dev/null
done
# The example applications seed the compiler's source target, and a small
# program of the system stands for an engine image in the bound target.
mkdir -p build-fuzz/corpus/source_fuzz build-fuzz/corpus/bound_fuzz
cp examples/*.toml build-fuzz/corpus/source_fuzz/
cp "$(type -P true)" build-fuzz/corpus/bound_fuzz/program
for target in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  # What earlier runs found is kept under fuzz/corpus/<target>/ (read only
  # here: new inputs go to the first directory).
  kept=()
  [ -d "fuzz/corpus/$name" ] && kept=("fuzz/corpus/$name")
  echo "fuzz smoke: $name for ${seconds}s on $(find "$corpus" "${kept[@]}" -type f | wc -l) seeds"
  "$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" "${kept[@]}" >"build-fuzz/$name.log" 2>&1 ||
    { tail -n 40 "build-fuzz/$name.log"; exit 1; }
done
