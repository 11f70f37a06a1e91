#!/usr/bin/env bash
# Configures and builds everything in ./build (Ninja, ccache when present). A warning in the
# project's code fails the build only when SONOVEIL_WARNINGS_AS_ERRORS=ON is in the environment,
# as scripts/test.sh sets it; the setting is passed on every run, since the build folder's cache
# would otherwise keep the last one.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DSONOVEIL_WARNINGS_AS_ERRORS="${SONOVEIL_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build "$@"
