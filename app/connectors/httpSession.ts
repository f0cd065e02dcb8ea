// The client side of one connection to a remote MCP server over streamable
// HTTP: JSON-RPC messages POSTed to the endpoint, answered with JSON or with
// an event stream. It performs the handshake once, keeps the session id and
// protocol version the server hands out, and limits every exchange.
import { errorText } from "../platform/errorText";
import { readEventStream, type StreamPosition } from "./eventStream";
import {
  CLOSED_TEXT,
  MISMATCH_TEXT,
  McpError,
  TIMEOUT_TEXT,
  UNREADABLE_TEXT,
  httpStatusError,
  isMcpError,
  stepUpError,
  transportError,
  unauthorizedError,
  unreachableError,
} from "./mcpError";
import { authHeaderParam } from "./oauth/discovery";
import { initializeParams } from "./protocol";
import { pickRPCResponse, serverRequestsIn, type JsonObject } from "./rpcResponse";

export type FetchFn = (input: string, init?: RequestInit) => Promise<Response>;

/** The time limit of one exchange, body included. */
export const EXCHANGE_LIMIT_MS = 120_000;
/** How long to wait before resuming a stream whose server named no reconnection time. */
export const DEFAULT_RESUME_DELAY_MS = 1_000;
/** A stream that keeps closing before its answer is resumed this often at most. */
export const MAX_STREAM_RESUMES = 5;
/** What this client answers to every request of the server: it offers no client features. */
const METHOD_NOT_FOUND = { code: -32601, message: "Method not found" };

export interface HttpSessionOptions {
  fetch: FetchFn;
  /** Defaults to 120 seconds; tests shorten it. */
  timeoutMs?: number;
}

async function discardBody(res: Response): Promise<void> {
  try {
    await res.body?.cancel();
  } catch {
    // nothing more is wanted from this answer
  }
}

/** Waits, unless the exchange is given up first. */
function delay(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal.aborted) return reject(signal.reason);
    const onAbort = () => {
      clearTimeout(timer);
      reject(signal.reason);
    };
    const timer = setTimeout(() => {
      signal.removeEventListener("abort", onAbort);
      resolve();
    }, ms);
    signal.addEventListener("abort", onAbort, { once: true });
  });
}

async function bodyText(res: Response): Promise<string> {
  try {
    return await res.text();
  } catch {
    return "";
  }
}

export class McpHttpSession {
  readonly endpoint: string;
  readonly headers: Readonly<Record<string, string>>;
  /** The access token to send; the owner replaces it before each use. */
  bearer: string | null;
  sessionId: string | null = null;
  protocolVersion: string | null = null;
  nextId = 1;
  initialized = false;

  private readonly fetchFn: FetchFn;
  private readonly timeoutMs: number;
  /** The handshake in flight: requests that start meanwhile share it. */
  private handshake: Promise<void> | null = null;

  constructor(endpoint: string, headers: Readonly<Record<string, string>>, bearer: string | null, options: HttpSessionOptions) {
    this.endpoint = endpoint;
    this.headers = { ...headers };
    this.bearer = bearer;
    this.fetchFn = options.fetch;
    this.timeoutMs = options.timeoutMs ?? EXCHANGE_LIMIT_MS;
  }

  /** One request that expects an answer; {} when the exchange produced nothing. */
  async request(method: string, params?: JsonObject | null, toolName?: string | null): Promise<JsonObject> {
    await this.ensureInitialized();
    return (await this.send(method, params ?? undefined, toolName ?? undefined, true, true)) ?? {};
  }

  ensureInitialized(): Promise<void> {
    if (this.initialized) return Promise.resolve();
    this.handshake ??= this.runHandshake().finally(() => {
      this.handshake = null;
    });
    return this.handshake;
  }

  private async runHandshake(): Promise<void> {
    try {
      const result = await this.send("initialize", initializeParams(), undefined, true, false);
      const version = result?.protocolVersion;
      this.protocolVersion = typeof version === "string" ? version : null;
    } catch (err) {
      // A server that does not know initialize is used as it is.
      if (!(isMcpError(err, "rpc") && err.code === -32601)) throw err;
    }
    this.initialized = true;
    try {
      await this.send("notifications/initialized", undefined, undefined, false, false);
    } catch {
      // the notification is a courtesy; the session works without it
    }
  }

  /** The headers of a POST (a message of `method`, or an answer to the server without one) or of a GET that resumes a stream. */
  private requestHeaders(method: string | undefined, toolName: string | undefined, get = false): Record<string, string> {
    const builtIn: [string, string][] = get
      ? [["Accept", "text/event-stream"]]
      : [
          ["Content-Type", "application/json"],
          ["Accept", "application/json, text/event-stream"],
        ];
    if (method !== undefined) builtIn.push(["Mcp-Method", method]);
    if (toolName !== undefined) builtIn.push(["Mcp-Name", toolName]);
    if (this.protocolVersion) builtIn.push(["MCP-Protocol-Version", this.protocolVersion]);
    if (this.sessionId) builtIn.push(["Mcp-Session-Id", this.sessionId]);
    if (this.bearer) builtIn.push(["Authorization", `Bearer ${this.bearer}`]);
    // The connector's own headers win over built-in ones of the same name, in any letter case.
    const custom = Object.entries(this.headers);
    const overridden = new Set(custom.map(([name]) => name.toLowerCase()));
    const out: Record<string, string> = {};
    for (const [name, value] of builtIn) if (!overridden.has(name.toLowerCase())) out[name] = value;
    for (const [name, value] of custom) out[name] = value;
    return out;
  }

  /**
   * Answers the server's own requests in a message at once, without waiting:
   * a ping is answered as the protocol asks, anything else as unknown, so a
   * call that waits on one goes on instead of hanging until its time limit.
   */
  private answerServerRequests(message: unknown): void {
    for (const { id, method } of serverRequestsIn(message)) {
      const reply = method === "ping" ? { jsonrpc: "2.0", id, result: {} } : { jsonrpc: "2.0", id, error: METHOD_NOT_FOUND };
      const headers = this.requestHeaders(undefined, undefined);
      // Bounded like any exchange, so a server that never takes the answer holds nothing.
      const abort = new AbortController();
      const timer = setTimeout(() => abort.abort(), this.timeoutMs);
      void this.fetchFn(this.endpoint, { method: "POST", headers, body: JSON.stringify(reply), signal: abort.signal })
        .then(discardBody)
        .catch(() => undefined)
        .finally(() => clearTimeout(timer));
    }
  }

  /** Reopens a stream that closed before its answer, from the last event it carried. */
  private async resumeStream(lastEventId: string, signal: AbortSignal): Promise<ReadableStream<Uint8Array>> {
    const headers = this.requestHeaders(undefined, undefined, true);
    headers["Last-Event-ID"] = lastEventId;
    let res: Response;
    try {
      res = await this.fetchFn(this.endpoint, { method: "GET", headers, signal });
    } catch (err) {
      if (signal.aborted) throw err;
      throw unreachableError(err);
    }
    if (res.status === 401) {
      await discardBody(res);
      throw unauthorizedError(res.headers.get("WWW-Authenticate"));
    }
    if (res.status < 200 || res.status > 299 || !res.body || !(res.headers.get("Content-Type") ?? "").includes("text/event-stream")) {
      // The server cannot pick the stream up again: it closed without answering after all.
      await discardBody(res);
      throw transportError(CLOSED_TEXT);
    }
    return res.body;
  }

  /** The answer carried by an event stream, resumed while it closes early after naming an event id. */
  private async answerFromStream(body: ReadableStream<Uint8Array>, id: number, signal: AbortSignal): Promise<JsonObject> {
    const onMessage = (message: unknown) => this.answerServerRequests(message);
    let outcome = await readEventStream(body, id, onMessage);
    for (let resumes = 0; outcome.answer === undefined; resumes++) {
      const position: StreamPosition = outcome.position;
      // An empty id resets the stream's position: there is nothing to resume from.
      if (!position.lastEventId || resumes >= MAX_STREAM_RESUMES) throw transportError(CLOSED_TEXT);
      await delay(position.retryMs ?? DEFAULT_RESUME_DELAY_MS, signal);
      outcome = await readEventStream(await this.resumeStream(position.lastEventId, signal), id, onMessage, position);
    }
    return outcome.answer;
  }

  /** One HTTP exchange: the result, {} (202), or undefined for a notification. */
  async send(
    method: string,
    params: JsonObject | undefined,
    toolName: string | undefined,
    expectAnswer: boolean,
    allowRetry: boolean,
  ): Promise<JsonObject | undefined> {
    const headers = this.requestHeaders(method, toolName);
    const message: JsonObject = { jsonrpc: "2.0", method };
    const id = expectAnswer ? this.nextId++ : undefined;
    if (id !== undefined) message.id = id;
    if (params !== undefined) message.params = params;
    const sentSessionId = this.sessionId;

    const abort = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      abort.abort();
    }, this.timeoutMs);
    try {
      let res: Response;
      try {
        res = await this.fetchFn(this.endpoint, { method: "POST", headers, body: JSON.stringify(message), signal: abort.signal });
      } catch (err) {
        throw timedOut ? new McpError("timeout", TIMEOUT_TEXT) : unreachableError(err);
      }
      const sid = res.headers.get("Mcp-Session-Id");
      if (sid) this.sessionId = sid;

      if (res.status === 401) {
        await discardBody(res);
        throw unauthorizedError(res.headers.get("WWW-Authenticate"));
      }
      const challenge = res.headers.get("WWW-Authenticate");
      if (res.status === 403 && challenge !== null && authHeaderParam("error", challenge) === "insufficient_scope") {
        await discardBody(res);
        throw stepUpError(challenge);
      }
      if (res.status === 404 && sentSessionId && allowRetry) {
        // The server has dropped the session: open a new one and send once more.
        await discardBody(res);
        clearTimeout(timer);
        this.sessionId = null;
        this.initialized = false;
        await this.ensureInitialized();
        return await this.send(method, params, toolName, expectAnswer, false);
      }
      if (res.status < 200 || res.status > 299) {
        throw httpStatusError(res.status, await bodyText(res));
      }
      if (id === undefined || res.status === 202) {
        await discardBody(res);
        return id === undefined ? undefined : {};
      }
      try {
        if ((res.headers.get("Content-Type") ?? "").includes("text/event-stream") && res.body) {
          return await this.answerFromStream(res.body, id, abort.signal);
        }
        const text = await res.text();
        let parsed: unknown;
        try {
          parsed = JSON.parse(text);
        } catch {
          throw transportError(UNREADABLE_TEXT);
        }
        this.answerServerRequests(parsed);
        const answer = pickRPCResponse(parsed, id);
        if (answer === undefined) throw transportError(MISMATCH_TEXT);
        return answer;
      } catch (err) {
        if (err instanceof McpError) throw err;
        if (timedOut) throw new McpError("timeout", TIMEOUT_TEXT);
        throw transportError(`The connection to the server broke off: ${errorText(err)}`);
      }
    } finally {
      clearTimeout(timer);
    }
  }
}
