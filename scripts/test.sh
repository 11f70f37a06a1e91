#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test. A warning in the project's own
# code fails the build (cmake/Warnings.cmake), and a JUCE assertion printed by any test is a
# failure even when the test itself passed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest --test-dir build --output-on-failure -j "$(nproc)" 2>&1 | tee "$log" || status=$?
if grep -q "JUCE Assertion failure" "$log"; then
    echo "A JUCE assertion failed during the tests." >&2
    status=1
fi
exit $status
