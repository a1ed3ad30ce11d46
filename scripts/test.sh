#!/usr/bin/env bash
# The test command: installs dependencies, then builds and runs every test in four builds:
#   build/       Release, the whole suite (and the benchmarks, built but not run)
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer, the whole suite except tests
#                labelled "no-asan" (an uninstrumented program loading our instrumented .clap)
#   build-tsan/  ThreadSanitizer, only the tests labelled "concurrency"
#   build-fuzz/  clang + libFuzzer, each fuzz target for a bounded number of executions
# Every phase is timed; the summary at the end tells where the time went.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=2

declare -a phase_names=() phase_secs=()
phase() {
  local name=$1; shift
  local start=$SECONDS
  echo "=== ${name}"
  "$@"
  phase_names+=("$name")
  phase_secs+=($((SECONDS - start)))
}
summary() {
  echo "=== phase timings (seconds)"
  local i
  for i in "${!phase_names[@]}"; do
    printf '%-28s %6d\n' "${phase_names[$i]}" "${phase_secs[$i]}"
  done
  printf '%-28s %6d\n' "total" "$SECONDS"
}
trap summary EXIT

# Sanitizer reports end the test that caused them; the runtime options below only make the
# reports complete. Nothing is suppressed.
export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

phase "install dependencies" ./scripts/install-deps.sh

# Release.
phase "release: configure" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
phase "release: build" cmake --build build -j "$jobs"
phase "release: test" ctest --test-dir build --output-on-failure -j "$jobs"

# Address + undefined behaviour.
phase "asan: configure" cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZQR_SANITIZE=address,undefined -DZQR_BUILD_BENCH=OFF -DZQR_BUILD_FORMATS=OFF
phase "asan: build" cmake --build build-asan -j "$jobs"
phase "asan: test" ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE no-asan

# Threads: only what the concurrency tests need is built.
phase "tsan: configure" cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZQR_SANITIZE=thread -DZQR_BUILD_BENCH=OFF -DZQR_BUILD_FORMATS=OFF
mapfile -t tsan_targets < <(ctest --test-dir build-tsan -N -L concurrency | sed -n 's/^ *Test *#[0-9]*: *//p')
if [ "${#tsan_targets[@]}" -eq 0 ]; then
  echo "no test carries the label 'concurrency'" >&2
  exit 1
fi
phase "tsan: build" cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
phase "tsan: test" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L concurrency

# Fuzzing: instrumented for coverage throughout, so libFuzzer sees into our code and JUCE's parsers.
phase "fuzz: configure" env CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DZQR_SANITIZE=address,undefined,fuzzer-no-link -DZQR_BUILD_BENCH=OFF \
  -DZQR_BUILD_FORMATS=OFF
phase "fuzz: build" cmake --build build-fuzz -j "$jobs" --target zqr_fuzz_targets
phase "fuzz: run" ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz

echo "all test phases passed under ${root}"
