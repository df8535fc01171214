#!/usr/bin/env bash
# Starts ZentaConfig: by default on four simulated boards with a demo program
# folder under the build folder; with --real on the computer's boards.
#
#   ./scripts/run.sh                     simulated boards, build/demo/program
#   ./scripts/run.sh --fresh             the same with a new demo folder
#   ./scripts/run.sh --real FOLDER       real boards, FOLDER as program folder
#   ./scripts/run.sh --no-build ...      skip setup and build
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZENTA_BUILD_DIR:-$ROOT/build}"
REAL=""
FRESH=0
BUILD_FIRST=1
PORTS=4
while [ $# -gt 0 ]; do
  case "$1" in
    --real) REAL="${2:?--real needs a program folder}"; shift 2 ;;
    --fresh) FRESH=1; shift ;;
    --no-build) BUILD_FIRST=0; shift ;;
    --ports) PORTS="${2:?--ports needs a number}"; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

if [ "$BUILD_FIRST" = 1 ]; then
  "$ROOT/scripts/setup.sh"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
  cmake --build "$BUILD" --target ZentaConfig ZentaLibrary dmwsim_program zenta_demo_project
fi
EXE="$BUILD/bin/ZentaConfig"
# The test command's build folder is a sanitizer build: the X, D-Bus and
# font libraries keep allocations until exit, which the leak check would
# report and turn into a failed exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
[ -x "$EXE" ] || { echo "run.sh: $EXE is not built" >&2; exit 1; }

if [ -n "$REAL" ]; then
  mkdir -p "$REAL"
  [ -w "$REAL" ] || { echo "run.sh: the program folder $REAL is not writable" >&2; exit 1; }
  export ZENTA_PROGRAM_DIR="$(cd "$REAL" && pwd)"
  unset ZENTA_DEVICE_ROOT
  exec "$EXE"
fi

DEMO="${ZENTA_DEMO_DIR:-$BUILD/demo}"
PROGRAM="$DEMO/program"
DEVROOT="$DEMO/devroot"
if [ "$FRESH" = 1 ]; then rm -rf "$PROGRAM"; fi
if [ ! -f "$PROGRAM/cfg.ini" ]; then
  "$BUILD/tools/zenta_demo_project" "$PROGRAM"
fi
rm -rf "$DEVROOT"
mkdir -p "$DEVROOT"

# The simulator reads its console from a pipe that stays open while
# ZentaConfig runs; closing it (or killing the simulator) unplugs the boards.
FIFO="$DEMO/dmwsim.console"
rm -f "$FIFO"
mkfifo "$FIFO"
"$BUILD/bin/dmwsim" --root "$DEVROOT" --ports "$PORTS" --hx-encrypted <"$FIFO" >"$DEMO/dmwsim.log" 2>&1 &
SIM=$!
exec 9>"$FIFO"
stop_sim() {
  echo quit >&9 2>/dev/null || true
  exec 9>&- || true
  for _ in $(seq 50); do kill -0 "$SIM" 2>/dev/null || break; sleep 0.1; done
  kill "$SIM" 2>/dev/null || true
  wait "$SIM" 2>/dev/null || true
  rm -f "$FIFO"
}
trap stop_sim EXIT
# Wait until the simulator has published its boards.
for _ in $(seq 100); do
  [ "$(ls "$DEVROOT/dev" 2>/dev/null | wc -l)" -ge "$PORTS" ] && break
  sleep 0.05
done

export ZENTA_DEVICE_ROOT="$DEVROOT"
export ZENTA_PROGRAM_DIR="$PROGRAM"
set +e
"$EXE"
STATUS=$?
set -e
exit $STATUS
