#!/usr/bin/env bash
# Set-up, configure, build and run the whole test suite (sanitizer build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DZENTA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"

# A short fuzzing pass over the parsers of outside files (clang, own build folder).
if [ -z "${ZENTA_SKIP_FUZZ:-}" ]; then
  bash scripts/fuzz.sh "${ZENTA_FUZZ_SECONDS:-15}"
fi
