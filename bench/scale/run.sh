#!/usr/bin/env bash
# The scale benchmark: the real host under a private X server and session bus.
#   bench/scale/run.sh [build folder = build] [task counts = 500,5000,20000] [save rounds = 3]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${1:-build}"
SIZES="${2:-500,5000,20000}"
ROUNDS="${3:-3}"
export ORMEX_BINARY="$(cd "$BUILD_DIR" && pwd)/host/ormex"
export NO_AT_BRIDGE=1
if [ ! -x "$ORMEX_BINARY" ]; then
  echo "bench/scale: $ORMEX_BINARY is missing; run 'make host' first" >&2
  exit 1
fi
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- node bench/scale/run.mjs "$SIZES" "$ROUNDS" 2> >(grep -v "Failed to set fd limit" >&2)
