// What every MCP handshake of this client sends, over either transport.
import type { Platform } from "../platform/types";

export const PROTOCOL_VERSION = "2025-11-25";
export const CLIENT_NAME = "Ormex";
/** Used until the program's own version has been read, and when reading it fails. */
export const FALLBACK_CLIENT_VERSION = "1.1";

let clientVersion = FALLBACK_CLIENT_VERSION;
let reading: Promise<void> | null = null;

/** Reads the program's version once (later calls reuse the first read). */
export function loadClientVersion(platform: Platform): Promise<void> {
  reading ??= platform.app.getVersion().then(
    (v) => {
      if (typeof v === "string" && v.trim() !== "") clientVersion = v.trim();
    },
    () => undefined,
  );
  return reading;
}

/** Tests: forget the version read. */
export function resetClientVersion(): void {
  clientVersion = FALLBACK_CLIENT_VERSION;
  reading = null;
}

export function initializeParams(): Record<string, unknown> {
  return {
    protocolVersion: PROTOCOL_VERSION,
    capabilities: {},
    clientInfo: { name: CLIENT_NAME, version: clientVersion },
  };
}
