#!/usr/bin/env bash
# End-to-end tests: the real binary driven through WebKitWebDriver, under a
# private X server (xvfb-run -a picks a free display) and a private D-Bus
# session. Each test launch gets its own temporary XDG folders (see
# tests/e2e/harness.ts). Screenshots land in test-artifacts/e2e/.
#
#   scripts/test-e2e.sh [build folder] [vitest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:-build}"
shift || true

export ORMEX_BINARY="$(cd "$BUILD_DIR" && pwd)/host/ormex"
export ORMEX_DIST_DIR="$PWD/dist"
export ORMEX_ARTIFACTS_DIR="$PWD/test-artifacts/e2e"
# No accessibility bus: the tests do not need it and it costs a process per run.
export NO_AT_BRIDGE=1

if [ ! -x "$ORMEX_BINARY" ]; then
  echo "test-e2e: $ORMEX_BINARY is missing; run 'make host' first" >&2
  exit 1
fi
rm -rf "$ORMEX_ARTIFACTS_DIR"
mkdir -p "$ORMEX_ARTIFACTS_DIR"

# dbus-daemon complains that it cannot raise its file limit; that is harmless.
exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" \
  dbus-run-session -- npx vitest run --config vitest.e2e.config.ts "$@" 2> >(grep -v "Failed to set fd limit" >&2)
