#!/usr/bin/env bash
# The floor benchmark: the real host and the floor program under one private
# X server and session bus.
#   bench/floor/run.sh [build folder = build] [rounds = 5]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${1:-build}"
ROUNDS="${2:-5}"
export ORMEX_BINARY="$(cd "$BUILD_DIR" && pwd)/host/ormex"
export NO_AT_BRIDGE=1
for binary in "$ORMEX_BINARY" "$BUILD_DIR/bench/floor/bench_floor"; do
  if [ ! -x "$binary" ]; then
    echo "bench/floor: $binary is missing; run 'make host' first" >&2
    exit 1
  fi
done
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- node bench/floor/run.mjs "$BUILD_DIR" "$ROUNDS" 2> >(grep -v "Failed to set fd limit" >&2)
