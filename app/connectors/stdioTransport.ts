// MCP over local server processes. The front end cannot start programs: it
// asks the host (mcp_stdio_* commands) to start a connector's server, passes
// requests through it and turns the host's failure texts into McpErrors.
import type { ConnectorRecord } from "../store/model";
import { McpError, configError, isMcpError, rpcError, transportError } from "./mcpError";
import { initializeParams } from "./protocol";
import type { JsonObject } from "./rpcResponse";
import { errorText } from "../platform/errorText";

export const INITIALIZE_LIMIT_SECS = 180;
export const REQUEST_LIMIT_SECS = 120;
export const EMPTY_COMMAND_TEXT = "Enter the command that starts this local server (e.g. npx).";
const STOPPED_MEANWHILE_TEXT = "The local server was stopped while it was starting.";

export interface StdioHost {
  invoke<T = unknown>(cmd: string, args: Record<string, unknown>): Promise<T>;
  /** The working folder of a company's local servers. */
  workingFolder(companyId: string): Promise<string>;
}

/** The host's key of a connector's server: company id and connector id. */
export function stdioKey(companyId: string, connectorId: string): string {
  return `${companyId}:${connectorId}`;
}

const RPC_FAILURE = /^rpc:(-?\d+):([\s\S]*)$/;

/** A host failure text as an McpError. */
export function hostFailure(err: unknown): McpError {
  const text = errorText(err);
  const rpc = RPC_FAILURE.exec(text);
  if (rpc) return rpcError(Number(rpc[1]), rpc[2]);
  if (text.includes("didn't respond in time")) return new McpError("timeout", text);
  return transportError(text);
}

/**
 * The local servers of one window. Only servers this window started and
 * initialised are used as they run; any other is started afresh.
 */
export class StdioConnections {
  private readonly host: StdioHost;
  /** Keys of the servers this window started and initialised. */
  private readonly started = new Set<string>();
  /** Starts in flight, so that requests arriving together share one start. */
  private readonly starting = new Map<string, Promise<void>>();
  /** Bumped by every stop: a start that a stop overtook does not count. */
  private readonly epochs = new Map<string, number>();

  constructor(host: StdioHost) {
    this.host = host;
  }

  /** One host request with the host's failures mapped. */
  async hostRequest(key: string, method: string, params: JsonObject | null | undefined, timeoutSecs: number): Promise<JsonObject> {
    let result: unknown;
    try {
      result = await this.host.invoke("mcp_stdio_request", { key, method, params: params ?? null, timeoutSecs });
    } catch (err) {
      throw hostFailure(err);
    }
    return typeof result === "object" && result !== null && !Array.isArray(result) ? (result as JsonObject) : {};
  }

  /** A request to the connector's local server, starting it first when needed. */
  async request(
    connector: ConnectorRecord,
    companyId: string,
    method: string,
    params?: JsonObject | null,
    timeoutSecs = REQUEST_LIMIT_SECS,
  ): Promise<JsonObject> {
    const key = stdioKey(companyId, connector.id);
    await this.ensureStarted(key, connector, companyId);
    return this.hostRequest(key, method, params, timeoutSecs);
  }

  private async ensureStarted(key: string, connector: ConnectorRecord, companyId: string): Promise<void> {
    const inFlight = this.starting.get(key);
    if (inFlight) return inFlight;
    let running = false;
    try {
      running = (await this.host.invoke<boolean>("mcp_stdio_running", { key })) === true;
    } catch {
      running = false;
    }
    if (running && this.started.has(key)) return;
    const again = this.starting.get(key);
    if (again) return again;
    const start = this.start(key, connector, companyId).finally(() => this.starting.delete(key));
    this.starting.set(key, start);
    return start;
  }

  private async start(key: string, connector: ConnectorRecord, companyId: string): Promise<void> {
    this.started.delete(key);
    const command = (connector.command ?? "").trim();
    if (command === "") throw configError(EMPTY_COMMAND_TEXT);
    const epoch = this.epochs.get(key) ?? 0;
    const cwd = await this.host.workingFolder(companyId);
    try {
      await this.host.invoke("mcp_stdio_start", { key, command, args: connector.args ?? [], env: connector.env ?? {}, cwd });
    } catch (err) {
      throw transportError(errorText(err));
    }
    try {
      await this.hostRequest(key, "initialize", initializeParams(), INITIALIZE_LIMIT_SECS);
    } catch (err) {
      if (!(isMcpError(err, "rpc") && err.code === -32601)) throw err;
    }
    try {
      await this.host.invoke("mcp_stdio_notify", { key, method: "notifications/initialized" });
    } catch {
      // a server that missed it still answers
    }
    if ((this.epochs.get(key) ?? 0) !== epoch) {
      // Disconnected while starting: the stop may have reached the host before the start did.
      this.stop(key);
      throw transportError(STOPPED_MEANWHILE_TEXT);
    }
    this.started.add(key);
  }

  /** Forgets the server and asks the host to stop it; not awaited, failures ignored. */
  stop(key: string): void {
    this.started.delete(key);
    this.epochs.set(key, (this.epochs.get(key) ?? 0) + 1);
    try {
      void this.host.invoke("mcp_stdio_stop", { key }).catch(() => undefined);
    } catch {
      // the host reports nothing worth acting on here
    }
  }

  /** Whether this window started and initialised the server (tests, diagnostics). */
  isStartedHere(key: string): boolean {
    return this.started.has(key);
  }
}
