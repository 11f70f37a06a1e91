#!/usr/bin/env bash
# Builds the tests with a sanitizer in a build folder of its own and runs them all there. Not
# part of the regular test run: a sanitizer build is a cold build of the whole tree and its
# tests run several times slower.
#
# usage: scripts/sanitize.sh tsan|asan [ctest arguments...]
#   tsan  ThreadSanitizer                                      (build-tsan)
#   asan  AddressSanitizer with UndefinedBehaviorSanitizer     (build-asan)
# Environment: JOBS (parallel compile and test jobs, default 3), CC/CXX (default clang-14).
# With clang 14, a warning in the project's own code fails the build, as in the test command
# (cmake/Warnings.cmake). Every report fails its test; the known reports of third-party code are
# listed, with the reason, in tests/sanitizers/.
#
# Left out of a sanitizer build (disabled there, in the CMake file beside each test):
#   plugin.ardour_scanner   both: the scanner is a third-party program. ThreadSanitizer's run-time
#                           cannot be preloaded into it; with AddressSanitizer's preloaded, it
#                           starts with the C library's locale lock unbalanced and hangs at exit.
#   standalone_end_to_end   tsan: the application renders about ten times slower than real time,
#                           so the JACK server drops every block and the recorded output is silence.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode="${1:-}"
case "$mode" in
    tsan) sanitizer=thread ;;
    asan) sanitizer=address ;;
    *) echo "usage: $0 tsan|asan [ctest arguments...]" >&2; exit 2 ;;
esac
shift

jobs="${JOBS:-3}"
build="$root/build-$mode"
supp="$root/tests/sanitizers"
export CC="${CC:-clang-14}" CXX="${CXX:-clang++-14}"

# The run-time options apply to the build too: test discovery runs every test binary.
symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
common="print_stacktrace=1${symbolizer:+:external_symbolizer_path=$symbolizer}"
if [ "$mode" = tsan ]; then
    export TSAN_OPTIONS="$common:halt_on_error=0:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
else
    # intercept_tls_get_addr=0: clang 14's run-time follows __tls_get_addr to learn where each
    # block of dynamic TLS (the thread-locals of a module loaded with dlopen, as the plug-in) lies,
    # and takes a block that starts 16 bytes into a page for one of glibc 2.19's, whose start and
    # size it reads from the 16 bytes before it. Here those are the allocator's own chunk header,
    # so the leak checker scans from an allocation stack's number (0x6c8 on the main thread) and
    # its tracer dies at exit. Since glibc 2.25 these blocks are heap chunks that the loader
    # allocates and points to from the thread's own TLS, so the leak checker still reaches what
    # they hold without following the call. LLVM 17's run-time no longer guesses.
    export ASAN_OPTIONS="$common:detect_leaks=1:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="$common:halt_on_error=1:suppressions=$supp/ubsan.supp"
fi

scripts/setup.sh sanitizers
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSONOVEIL_SANITIZER="$sanitizer" -DSONOVEIL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log" || status=$?
if grep -q "JUCE Assertion failure" "$log"; then
    echo "A JUCE assertion failed during the tests." >&2
    status=1
fi
exit $status
