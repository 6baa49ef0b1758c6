#!/usr/bin/env bash
# Runs Orvelo on the demo photos: installs what is missing, builds, makes the demo home
# (build/demo-home) and starts the application in a window on it. Closing the window ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# The same configuration as the test command's, so that the two share one build.
cmake -S . -B build -G Ninja -DORVELO_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)" --target Orvelo orvelo-demo-home

home=$PWD/build/demo-home
build/orvelo-demo-home "$home" >/dev/null
echo "run: the demo photos are in $home/Documents/pictures"
ORVELO_HOME=$home exec build/Orvelo.app/Orvelo
