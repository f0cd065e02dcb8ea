// Finding the answer to one JSON-RPC request among the messages a server
// sent back, and reading it as a result or an error.
import { rpcError } from "./mcpError";

export type JsonObject = Record<string, unknown>;

function isObject(v: unknown): v is JsonObject {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** The id equals the expected number, or its decimal text. */
export function sameRequestId(id: unknown, expected: number): boolean {
  return id === expected || id === String(expected);
}

/**
 * The result of the answer to request `id` in a message (one object or a
 * batch); undefined when the message holds no such answer. An error answer
 * throws the "rpc" McpError.
 */
export function pickRPCResponse(message: unknown, id: number): JsonObject | undefined {
  const entries = Array.isArray(message) ? message : isObject(message) ? [message] : [];
  for (const entry of entries) {
    if (!isObject(entry) || "method" in entry || !sameRequestId(entry.id, id)) continue;
    if ("error" in entry) {
      const error = isObject(entry.error) ? entry.error : {};
      const code = typeof error.code === "number" && Number.isFinite(error.code) ? error.code : -1;
      const text = typeof error.message === "string" ? error.message : "Unknown error";
      throw rpcError(code, text);
    }
    return isObject(entry.result) ? entry.result : {};
  }
  return undefined;
}

/** The server's own requests in a message: entries with a method and an id. */
export function serverRequestsIn(message: unknown): { id: unknown; method: string }[] {
  const entries = Array.isArray(message) ? message : isObject(message) ? [message] : [];
  return entries.filter((e): e is JsonObject => isObject(e) && typeof e.method === "string" && "id" in e).map((e) => ({ id: e.id, method: e.method as string }));
}
