#!/usr/bin/env bash
# The HTTP benchmark: the real host under a private X server and session bus.
#   bench/http/run.sh [build folder = build] [rounds = 5]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${1:-build}"
ROUNDS="${2:-5}"
export ORMEX_BINARY="$(cd "$BUILD_DIR" && pwd)/host/ormex"
export NO_AT_BRIDGE=1
if [ ! -x "$ORMEX_BINARY" ]; then
  echo "bench/http: $ORMEX_BINARY is missing; run 'make host' first" >&2
  exit 1
fi
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- node bench/http/run.mjs "$ROUNDS" "$BUILD_DIR" 2> >(grep -v "Failed to set fd limit" >&2)
