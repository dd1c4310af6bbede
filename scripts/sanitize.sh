#!/usr/bin/env bash
# Builds the program and its tests with one sanitizer, in a build folder of its own, and
# runs the tests there. Run it before landing work that touches threads, lifetimes or
# memory:
#
#   scripts/sanitize.sh address      # AddressSanitizer (leaks included), the whole suite
#   scripts/sanitize.sh undefined    # UndefinedBehaviorSanitizer, the whole suite
#   scripts/sanitize.sh thread       # ThreadSanitizer, the whole suite
#   scripts/sanitize.sh thread -R 'marrowind_(editor|panels)_tests'   # further args go to ctest
#   scripts/sanitize.sh address+undefined   # both in one build, to save building twice
#
# The build folder is build-<sanitizer> beside build (MARROWIND_SANITIZE_BUILD_DIR moves it).
# Every report fails its test. What the framework does wrong on its own is listed with a
# reason in scripts/sanitize/<sanitizer>.supp and not reported.
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:-}"
case "$kind" in
  address | thread | undefined | address+undefined) shift ;;
  *)
    echo "usage: scripts/sanitize.sh address|thread|undefined|address+undefined [ctest arguments]" >&2
    exit 2
    ;;
esac

scripts/install-deps.sh
root="$(pwd)"
supp="$root/scripts/sanitize"
build_dir="${MARROWIND_SANITIZE_BUILD_DIR:-build-${kind/+/-}}"
sanitizers="${kind/+/,}"

# UBSan checks stay recoverable: only those can be suppressed. halt_on_error below still
# stops the program at the first report that is not suppressed, so its test fails.
flags="-fsanitize=$sanitizers -fno-omit-frame-pointer"

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARROWIND_BUILD_BENCHMARKS=OFF -DMARROWIND_GUI_TEST_TIMEOUT=7200 \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$sanitizers"
cmake --build "$build_dir" -j"$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$supp/leak.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/undefined.supp:print_suppressions=0"
export TSAN_OPTIONS="suppressions=$supp/thread.supp:print_suppressions=0:second_deadlock_stack=1:history_size=4"

cd "$build_dir"
# Instrumented code runs several times slower: more time for each test program.
ctest --output-on-failure -j"$(nproc)" --timeout 3600 "$@"
