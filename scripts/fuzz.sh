#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz and runs
# each for the given number of seconds (default 20), starting from its seed
# corpus. Fails when a target crashes or breaks one of its properties; the
# input that did it is left in build-fuzz/artifacts/<target>/.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-20}"
case "$SECONDS_PER_TARGET" in
  ''|*[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac

bash scripts/setup.sh
BUILD=build-fuzz
TARGETS=(merged_bin ebin_mode_control nvds_items image_trailer board_reply mirror_reader mirror_language nvds_collect block_collect)

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DZENTA_FUZZ=ON -DZENTA_BUILD_UI=OFF \
  -DZENTA_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for name in "${TARGETS[@]}"; do
  corpus="$BUILD/corpus/$name"        # grows; the committed seeds stay as they are
  artifacts="$BUILD/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz: $name for ${SECONDS_PER_TARGET}s"
  if ! "$BUILD/fuzz/fuzz_$name" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 \
       -artifact_prefix="$artifacts/" "$corpus" "tests/fuzz/corpus/$name" 2>"$BUILD/fuzz_$name.log"; then
    echo "fuzz: $name FAILED, see $BUILD/fuzz_$name.log and $artifacts/" >&2
    tail -n 40 "$BUILD/fuzz_$name.log" >&2
    status=1
  else
    grep -E '^stat::(number_of_executed_units|new_units_added)|cov:' "$BUILD/fuzz_$name.log" | tail -n 3
  fi
done
exit $status
