#!/usr/bin/env bash
# bench/startup/run.sh [build folder] [runs per side]
# Runs the start-up benchmark under a private X server, with no session bus
# reachable: starting a bus and its services on demand (accessibility) would
# otherwise be timed instead of the two programs, and unevenly.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="$(cd "${1:-build}" && pwd)"
RUNS="${2:-9}"
exec env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" \
  node bench/startup/run.mjs "$BUILD_DIR" "$RUNS"
