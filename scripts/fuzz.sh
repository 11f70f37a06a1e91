#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/ and runs each for a number of executions (not part of CI's test command; CI runs
# each target briefly through the plain build's own driver).
#
#   scripts/fuzz.sh                 every target: 1 000 000 runs, the profile target 100 000
#   scripts/fuzz.sh account_store   one target
#   RUNS=5000 scripts/fuzz.sh       fewer runs
#   JOBS=2 scripts/fuzz.sh          parallel compile jobs (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh sanitizers

export CC="${CC:-clang-14}" CXX="${CXX:-clang++-14}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSONOVEIL_LIBFUZZER=ON -DSONOVEIL_BUILD_BENCHMARKS=OFF \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null

targets=("${@:-plugin_state headphone_list account_store profile typed_number}")
targets=(${targets[*]})
cmake --build build-fuzz -j "${JOBS:-3}" --target "${targets[@]/#/fuzz_}"

# Profiles start from the engine tests' generated SOFA sets.
seeds=build-fuzz/seeds
mkdir -p "$seeds/profile"
/usr/bin/python3 tests/fixtures/make_sofa_fixtures.py "$seeds/all_sofa" > /dev/null
cp "$seeds/all_sofa/clicks_plain.sofa" "$seeds/all_sofa/bad_one_ear.sofa" "$seeds/profile/"

# JUCE's message thread and the SOFA library leak by design at exit; see the suppressions.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
for target in "${targets[@]}"; do
    runs="${RUNS:-1000000}"
    corpus="fuzz/corpus/$target"
    if [ "$target" = profile ]; then
        runs="${RUNS:-100000}"
        corpus="$seeds/profile"
    fi
    work="build-fuzz/corpus/$target"
    mkdir -p "$work" "build-fuzz/findings/$target"
    echo "== $target: $runs runs"
    if ! "build-fuzz/fuzz/fuzz_$target" -runs="$runs" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
            -artifact_prefix="build-fuzz/findings/$target/" "$work" "$corpus" 2>&1 \
            | tee "build-fuzz/findings/$target.log" | tail -n 5; then
        status=1
    fi
done
exit $status
