// The one error type of the connector layer: every failure of a request, a
// local server or a sign-in reaches callers as an McpError with a kind that
// says what went wrong and a text written for the owner.
import { errorText } from "../platform/errorText";

export type McpErrorKind = "unauthorized" | "config" | "rpc" | "timeout" | "transport" | "http";

export class McpError extends Error {
  readonly kind: McpErrorKind;
  /** HTTP status ("http"), JSON-RPC code ("rpc"), 401 ("unauthorized"); 0 otherwise. */
  readonly code: number;
  /** "unauthorized" only: the 401 answer's WWW-Authenticate value, when it had one. */
  readonly wwwAuthenticate?: string;

  constructor(kind: McpErrorKind, message: string, code = 0, wwwAuthenticate?: string) {
    super(message);
    this.name = "McpError";
    this.kind = kind;
    this.code = code;
    if (wwwAuthenticate !== undefined) this.wwwAuthenticate = wwwAuthenticate;
  }
}

export const UNAUTHORIZED_TEXT = "The server requires you to sign in.";
export const TIMEOUT_TEXT = "The server didn't respond in time.";
export const CLOSED_TEXT = "The server closed the connection without answering.";
export const UNREADABLE_TEXT = "The server sent a response Ormex couldn't read.";
export const MISMATCH_TEXT = "The server's response didn't match the request.";

export function unauthorizedError(wwwAuthenticate?: string | null): McpError {
  return new McpError("unauthorized", UNAUTHORIZED_TEXT, 401, wwwAuthenticate ?? undefined);
}

export const STEP_UP_TEXT = "The server needs more access than the sign-in gave. Sign in again to allow it.";

/**
 * A 403 that asks for a sign-in with more scopes: handled like a 401 (one new
 * sign-in, then the request once more), told apart from it by the code.
 */
export function stepUpError(wwwAuthenticate: string): McpError {
  return new McpError("unauthorized", STEP_UP_TEXT, 403, wwwAuthenticate);
}

export function isStepUp(err: unknown): err is McpError {
  return isMcpError(err, "unauthorized") && err.code === 403;
}

export function configError(message: string): McpError {
  return new McpError("config", message);
}

export function rpcError(code: number, message: string): McpError {
  return new McpError("rpc", `Server returned an error (${code}): ${message}`, code);
}

export function transportError(message: string): McpError {
  return new McpError("transport", message);
}

export function unreachableError(cause: unknown): McpError {
  return transportError(`Couldn't reach the server: ${errorText(cause)}`);
}

export function httpStatusError(status: number, body: string): McpError {
  const text = body === "" ? `Server error (HTTP ${status})` : `Server error (HTTP ${status}): ${body.slice(0, 300)}`;
  return new McpError("http", text, status);
}

export function isMcpError(err: unknown, kind?: McpErrorKind): err is McpError {
  return err instanceof McpError && (kind === undefined || err.kind === kind);
}
