#!/usr/bin/env bash
# Sets up the machine, builds everything, installs the asset library into the program folder
# and starts the standalone application (under a virtual display when there is none; see
# scripts/start.sh for how it ends).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cmake --build build --target Sonoveil_Standalone install_assets

exec scripts/start.sh
