#!/usr/bin/env bash
# Sets everything up, builds the plug-in and starts the Standalone.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh --target Mirellux_Standalone Mirellux_VST3 Mirellux_LV2
exec "build/release/Mirellux_artefacts/Release/Standalone/MIRELLUX"
