#!/usr/bin/env bash
# The soak benchmark: the real host under a private X server and session bus.
#   bench/soak/run.sh [build folder = build] [--minutes 10] [--employees 5] [--sample-seconds 60]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then BUILD_DIR="$1"; shift; fi
# A wrapper (a heap profiler around the host, say) may be given in ORMEX_BINARY.
export ORMEX_BINARY="${ORMEX_BINARY:-$(cd "$BUILD_DIR" && pwd)/host/ormex}"
export NO_AT_BRIDGE=1
if [ ! -x "$ORMEX_BINARY" ]; then
  echo "bench/soak: $ORMEX_BINARY is missing; run 'make host' first" >&2
  exit 1
fi
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- node bench/soak/run.mjs "$@" 2> >(grep -v "Failed to set fd limit" >&2)
