#!/usr/bin/env bash
# Configures and builds everything in ./build (Ninja, ccache when present). With the compilers
# the set-up installs, a warning in the project's own code fails the build, as it fails the test
# command, which builds the same folder the same way (cmake/Warnings.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build "$@"
