#!/usr/bin/env bash
# Configures and builds the plug-in in Release: VST3, LV2 and Standalone (and the tests).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build_dir=build/release
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" "$@"
