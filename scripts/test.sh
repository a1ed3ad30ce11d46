#!/usr/bin/env bash
# The test command: installs the build and test dependencies, then builds and runs every test
# in three builds:
#   build/       gcc Release: everything (the benchmarks built, not run), the whole suite
#   build-san/   clang, AddressSanitizer + UndefinedBehaviorSanitizer + libFuzzer coverage: the
#                whole suite except tests labelled "no-asan" (an uninstrumented program loading
#                our instrumented .clap), then each fuzz target for a bounded number of runs
#   build-tsan/  gcc, ThreadSanitizer: the tests labelled "concurrency"
# The sanitizer builds make only what their tests run. Every phase is timed; the summary at the
# end tells where the time went.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=2

# Wall seconds and CPU seconds (user + system of everything the phase ran) per phase: on a
# shared or slower machine the CPU figure tells what the phase costs.
declare -a phase_names=() phase_secs=() phase_cpu=()
times_file=$(mktemp)
# Reads what the builtin `times` wrote; `times` itself must run in this shell, not a subshell.
children_cpu_ms() {
  awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } printf "%d\n", t * 1000 }' "$times_file"
}
phase() {
  local name=$1; shift
  local start=$SECONDS cpu_start
  times >"$times_file"
  cpu_start=$(children_cpu_ms)
  echo "=== ${name}"
  "$@"
  phase_names+=("$name")
  phase_secs+=($((SECONDS - start)))
  times >"$times_file"
  phase_cpu+=($((($(children_cpu_ms) - cpu_start) / 1000)))
}
summary() {
  echo "=== phase timings (seconds)"
  printf '%-28s %6s %6s\n' "" "wall" "cpu"
  local i
  for i in "${!phase_names[@]}"; do
    printf '%-28s %6d %6d\n' "${phase_names[$i]}" "${phase_secs[$i]}" "${phase_cpu[$i]}"
  done
  times >"$times_file"
  printf '%-28s %6d %6d\n' "total" "$SECONDS" "$(($(children_cpu_ms) / 1000))"
  rm -f "$times_file"
}
trap summary EXIT

# Sanitizer reports end the test that caused them; the runtime options below only make the
# reports complete. Nothing is suppressed.
export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

phase "install dependencies" ./scripts/install-deps.sh test

# build_for_tests TREE PHASE CTEST-SELECTION...: builds in TREE only what the selected tests run
# (scripts/test-targets.cmake maps each test to the programs its command names).
build_for_tests() {
  local tree=$1 name=$2; shift 2
  ctest --test-dir "$tree" --show-only=json-v1 "$@" >"$tree/selected-tests.json"
  ninja -C "$tree" -t targets all >"$tree/ninja-outputs.txt"
  local -a targets
  mapfile -t targets < <(cmake -DBUILD_DIR="$tree" -DTESTS="$tree/selected-tests.json" \
    -DOUTPUTS="$tree/ninja-outputs.txt" -P scripts/test-targets.cmake)
  if [ "${#targets[@]}" -eq 0 ]; then
    echo "no test selected by '$*' in $tree" >&2
    exit 1
  fi
  phase "$name" cmake --build "$tree" -j "$jobs" --target "${targets[@]}"
}

# Release: everything the project builds (benchmarks built, not run), the whole suite.
# The main job configures the same tree without tests: switch them back on explicitly.
phase "release: configure" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZQR_BUILD_TESTS=ON -DZQR_BUILD_BENCH=ON
phase "release: build" cmake --build build -j "$jobs"
phase "release: test" ctest --test-dir build --output-on-failure -j "$jobs"

# Address + undefined behaviour, compiled by clang with libFuzzer's coverage instrumentation, so
# that one tree runs the whole suite and the fuzz targets. Plug-in formats other than CLAP and
# the benchmarks are left out; only what the tests run is built.
phase "sanitize: configure" env CC=clang-14 CXX=clang++-14 cmake -S . -B build-san -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DZQR_SANITIZE=address,undefined,fuzzer-no-link \
  -DZQR_BUILD_FORMATS=OFF -DZQR_BUILD_BENCH=OFF
build_for_tests build-san "sanitize: build" -LE no-asan
phase "sanitize: test" ctest --test-dir build-san --output-on-failure -j "$jobs" -LE 'no-asan|fuzz'
# Each fuzz target for a bounded number of executions from its committed seed corpus.
phase "fuzz: run" ctest --test-dir build-san --output-on-failure -j "$jobs" -L fuzz

# Threads: the tests labelled "concurrency" and only what they run.
phase "tsan: configure" cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZQR_SANITIZE=thread -DZQR_BUILD_FORMATS=OFF -DZQR_BUILD_BENCH=OFF
build_for_tests build-tsan "tsan: build" -L concurrency
phase "tsan: test" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L concurrency

echo "all test phases passed under ${root}"
