#!/usr/bin/env bash
# Sets up the machine, builds everything, installs the asset library into the program folder
# and starts the standalone application (under a virtual display when there is none).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cmake --build build --target Sonoveil_Standalone install_assets

app="build/plugin/Sonoveil_artefacts/RelWithDebInfo/Standalone/Halvern Sonoveil Dorian Kessel"
if [ ! -x "$app" ]; then
    echo "The application was not built: $app" >&2
    exit 1
fi

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a "$app"
fi
exec "$app"
