#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the clang AddressSanitizer and
# UndefinedBehaviorSanitizer build of the unit tests and the fuzzers first, then the
# Release suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

xvfb=(xvfb-run -a -s "-screen 0 1920x1200x24")
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"

# Sanitizer build: unit tests (and fuzzers) only; the bundles are built once, in Release.
CC=clang-19 CXX=clang++-19 cmake -S . -B build/asan -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRELLUX_SANITIZE=ON
cmake --build build/asan --target MirelluxTests MirelluxStateFuzzer MirelluxPresetFuzzer
(cd build/asan && "${xvfb[@]}" ctest --output-on-failure --timeout 600)

# Fuzz the two readers of outside XML from the committed seeds, 30 s each: the host state
# and a preset file on disk. A crash, a hang or a sanitizer report ends it with a non-zero
# status. New inputs stay in the build folder.
mkdir -p build/asan/fuzz-artifacts
for target in state:MirelluxStateFuzzer:4194304 preset:MirelluxPresetFuzzer:1048577; do
    IFS=: read -r name fuzzer maxlen <<<"$target"
    mkdir -p "build/asan/fuzz-corpus/$name"
    "build/asan/fuzz/$fuzzer" -max_total_time=30 -timeout=10 -rss_limit_mb=4096 -max_len="$maxlen" \
        -dict=fuzz/xml.dict -artifact_prefix="build/asan/fuzz-artifacts/$name-" "build/asan/fuzz-corpus/$name" "fuzz/corpus/$name"
done

# Release build: the plug-in formats, unit tests, host-level tests.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release
cd build/release
"${xvfb[@]}" ctest --output-on-failure --timeout 600
