#!/usr/bin/env bash
# Sets up the machine, builds everything and starts the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
echo "Build complete. The application is not part of the build yet."
