#!/usr/bin/env bash
# The scale benchmark: the real host and the floor program under a private X
# server and session bus.
#   bench/scale/run.sh [build folder = build] [task counts = 500,5000,20000] [rounds = 3]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${1:-build}"
SIZES="${2:-500,5000,20000}"
ROUNDS="${3:-3}"
export ORMEX_BINARY="$(cd "$BUILD_DIR" && pwd)/host/ormex"
export NO_AT_BRIDGE=1
for binary in "$ORMEX_BINARY" "$BUILD_DIR/bench/floor/bench_floor"; do
  if [ ! -x "$binary" ]; then
    echo "bench/scale: $binary is missing; run 'make host' first" >&2
    exit 1
  fi
done
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- node bench/scale/run.mjs "$BUILD_DIR" "$SIZES" "$ROUNDS" 2> >(grep -v "Failed to set fd limit" >&2)
