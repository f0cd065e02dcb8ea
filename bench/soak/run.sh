#!/usr/bin/env bash
# The soak benchmark: the real host under a private X server and session bus.
#   bench/soak/run.sh [--minutes 35] [--employees 5] [--sample-seconds 60] ...
# It builds its own host in build-soak-<port>/: the same sources, with the
# build setting of Anthropic's address pointing at the fake provider's port
# (SOAK_PORT, default 47613), so employees on Anthropic reach the fake as the
# ones on the local Ollama server do (whose address is a company setting).
# Two runs side by side need two ports.
set -euo pipefail
cd "$(dirname "$0")/../.."
export SOAK_PORT="${SOAK_PORT:-47613}"
SOAK_DIR="$PWD/build-soak-$SOAK_PORT"
mkdir -p "$SOAK_DIR"
node -e '
  const [from, to, port] = process.argv.slice(1);
  const s = JSON.parse(require("fs").readFileSync(from, "utf8"));
  s.anthropicApiURL = `http://127.0.0.1:${port}/anthropic`;
  require("fs").writeFileSync(to, JSON.stringify(s, null, 2) + "\n");
' host/manifest/build_settings.json "$SOAK_DIR/build_settings.json" "$SOAK_PORT"
ORMEX_BUILD_SETTINGS="$SOAK_DIR/build_settings.json" npx vite build --logLevel warn --outDir "$SOAK_DIR/dist"
cmake -S . -B "$SOAK_DIR" -DCMAKE_BUILD_TYPE=Release -DORMEX_BUILD_SETTINGS="$SOAK_DIR/build_settings.json" \
  -DORMEX_DIST_DIR="$SOAK_DIR/dist" >/dev/null
cmake --build "$SOAK_DIR" --target ormex -j "${JOBS:-3}" >/dev/null
# A wrapper (a heap profiler around the host, say) may be given in ORMEX_BINARY.
export ORMEX_BINARY="${ORMEX_BINARY:-$SOAK_DIR/host/ormex}"
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- node bench/soak/run.mjs --port "$SOAK_PORT" "$@" 2> >(grep -v "Failed to set fd limit" >&2)
