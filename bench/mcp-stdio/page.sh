#!/usr/bin/env bash
# mcp-stdio benchmark (c) against (b): requests from the page through the
# bridge, against the SDK's stdio client. Needs the built host (make host).
#
#   bench/mcp-stdio/page.sh [build folder] [calls per round] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${1:-build}"
export ORMEX_BINARY="$(cd "$BUILD_DIR" && pwd)/host/ormex"
export ORMEX_DIST_DIR="$PWD/dist"
export BENCH_CALLS="${2:-10000}"
export BENCH_ROUNDS="${3:-3}"
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- npx vitest run --config bench/mcp-stdio/vitest.config.ts --silent=false 2> >(grep -v "Failed to set fd limit" >&2)
