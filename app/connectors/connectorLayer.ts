// The connector layer of one window: routes each MCP request of a connector
// to its transport (a cached remote session, or the host's local server),
// keeps remote tokens fresh, lists tools, keeps the live status, calls tools
// and disconnects. Every change it makes is bound to the company that the
// work began for: a window that has switched company meanwhile is left alone.
import { buildSettings } from "../buildSettings";
import { openInBrowser } from "../providers/openInBrowser";
import { platform as installedPlatform } from "../platform";
import type { Platform } from "../platform/types";
import { isStillCompany } from "../store/binding";
import type { ConnectorRecord } from "../store/model";
import type { StoreApi } from "../store/storeTypes";
import { EXCHANGE_LIMIT_MS, McpHttpSession, type FetchFn } from "./httpSession";
import { configError, isMcpError, isStepUp } from "./mcpError";
import type { OAuthContext } from "./oauth/context";
import { limitedFetch } from "./oauth/limitedFetch";
import { signInConnector as runSignIn, CONNECTOR_NOT_FOUND_TEXT } from "./oauth/signIn";
import { refreshConnectorToken as runTokenRefresh } from "./oauth/tokens";
import { loadClientVersion } from "./protocol";
import { EXAMPLE_MCP_URL, isValidConnectorURL, parseToolEntry } from "./records";
import type { JsonObject } from "./rpcResponse";
import { connectorSecrets, scrubSecrets } from "./secretScrub";
import {
  IDLE_STATUS,
  createConnectorStatusStore,
  type ConnectorStatus,
  type ConnectorStatusStore,
} from "./statusStore";
import { REQUEST_LIMIT_SECS, StdioConnections, stdioKey } from "./stdioTransport";
import { toolResultText } from "./toolResult";
import { errorText } from "../platform/errorText";

export const INVALID_URL_TEXT = `The connector URL isn't valid. It should look like ${EXAMPLE_MCP_URL}`;
export const GONE_CONNECTOR_TEXT = "That connector no longer exists.";
/** Listing stops once this many tools are collected (a page is always taken whole). */
export const TOOL_LISTING_LIMIT = 500;
/** An access token this close to its expiry is refreshed before use. */
const REFRESH_MARGIN_MS = 60_000;
const WORKSPACES_FOLDER = "Ormex Workspaces";

export interface ConnectorCallResult {
  text: string;
  isError: boolean;
}

export interface ConnectorLayerEnv {
  store: StoreApi;
  /** The host's services; the installed platform by default. */
  platform?: () => Platform;
  now?: () => Date;
  /** The live statuses (one per window); a new store by default. */
  statusStore?: ConnectorStatusStore;
  /** The product web site (client-ID metadata document); the build setting by default. */
  productSiteURL?: () => string;
  /** Opens an address in the default browser, never failing; the opener service by default. */
  openInBrowser?: (url: string) => Promise<void>;
  /** The time limit of one remote exchange (tests shorten it). */
  httpTimeoutMs?: number;
}

export interface ConnectorLayer {
  readonly store: StoreApi;
  readonly statusStore: ConnectorStatusStore;
  findConnector(connectorId: string): ConnectorRecord | undefined;
  patchConnector(connectorId: string, fields: Partial<ConnectorRecord>): void;
  httpSessionFor(record: ConnectorRecord): Promise<McpHttpSession>;
  mcpRequest(connectorId: string, method: string, params?: JsonObject | null, toolName?: string | null): Promise<JsonObject>;
  refreshConnector(connectorId: string, interactive: boolean): Promise<void>;
  markConnectorError(connectorId: string, error: unknown): void;
  callConnectorTool(connectorId: string, toolName: string, args?: Record<string, unknown> | null): Promise<ConnectorCallResult>;
  disconnectConnector(connectorId: string): void;
  signOutConnector(connectorId: string): void;
  signInConnector(connectorId: string, wwwAuthenticate?: string | null): Promise<void>;
  refreshConnectorToken(connectorId: string): Promise<boolean>;
  getConnectorStatus(connectorId: string): ConnectorStatus;
  setConnectorStatus(connectorId: string, status: ConnectorStatus): void;
}

// Only web addresses: the authorization address comes from the server, and a
// "javascript:" or "file:" one must never reach the opener or the web view.
async function defaultOpen(p: Platform, url: string): Promise<void> {
  if (!/^https?:\/\//i.test(url)) return;
  await openInBrowser(p, url);
}

/**
 * What per-connector state of this window is kept under: a connector id is
 * unique only within its company, and a token of one company must never be
 * sent for another's connector.
 */
const connectorKey = (companyId: string, connectorId: string): string => `${companyId}:${connectorId}`;

export function createConnectorLayer(env: ConnectorLayerEnv): ConnectorLayer {
  const store = env.store;
  const platformOf = env.platform ?? (() => installedPlatform());
  const now = env.now ?? (() => new Date());
  const statusStore = env.statusStore ?? createConnectorStatusStore();
  const productSiteURL = env.productSiteURL ?? (() => buildSettings().productSiteURL);
  const openInBrowser = env.openInBrowser ?? ((url: string) => defaultOpen(platformOf(), url));
  const fetchFn: FetchFn = (input, init) => platformOf().http.fetch(input, init);
  const signInFetch = limitedFetch(fetchFn, env.httpTimeoutMs ?? EXCHANGE_LIMIT_MS);

  /** Remote sessions by company and connector. */
  const sessions = new Map<string, McpHttpSession>();
  const tokenRefreshes = new Map<string, Promise<boolean>>();
  /** Per company and connector: the challenge of a tool call refused for want of scopes, for the owner's next sign-in. */
  const stepUps = new Map<string, string>();
  const stdio = new StdioConnections({
    invoke: (cmd, args) => platformOf().invoke(cmd, args),
    async workingFolder(companyId) {
      if (companyId === "" || /[\\/\0]/.test(companyId) || companyId === "." || companyId === "..") {
        throw configError("This company has no folder for local servers.");
      }
      const p = platformOf();
      return p.path.join(await p.path.baseDir("appData"), WORKSPACES_FOLDER, companyId);
    },
  });

  try {
    void loadClientVersion(platformOf()).catch(() => undefined);
  } catch {
    // no platform yet: the handshake names the fallback version
  }

  const companyNow = () => store.getState().companyId;

  function findIn(companyId: string, connectorId: string): ConnectorRecord | undefined {
    if (!isStillCompany(store, companyId)) return undefined;
    return (store.getState().data.connectors ?? []).find((c) => c.id === connectorId);
  }

  function patchIn(companyId: string, connectorId: string, fields: Partial<ConnectorRecord>): void {
    // Re-read at the moment of the change, so concurrent patches of different fields both stay.
    const current = findIn(companyId, connectorId);
    if (!current) return;
    store.getState().updateConnector({ ...current, ...fields, id: current.id });
  }

  function setStatusIn(companyId: string, connectorId: string, status: ConnectorStatus): void {
    if (isStillCompany(store, companyId)) statusStore.getState().set(connectorId, status);
  }

  function scrubbed(companyId: string, connectorId: string, text: string): string {
    return scrubSecrets(text, connectorSecrets(findIn(companyId, connectorId)));
  }

  function oauthContext(companyId: string): OAuthContext {
    return {
      find: (id) => findIn(companyId, id),
      patch: (id, fields) => patchIn(companyId, id, fields),
      setStatus: (id, status) => setStatusIn(companyId, id, status),
      dropSession: (id) => sessions.delete(connectorKey(companyId, id)),
      log(text) {
        if (isStillCompany(store, companyId)) store.getState().log("message", null, text);
      },
      fetch: signInFetch,
      invoke: (cmd, args) => platformOf().invoke(cmd, args),
      openInBrowser: (url) => openInBrowser(url).catch(() => undefined),
      now,
      productSiteURL,
    };
  }

  function tokenRefresh(companyId: string, connectorId: string): Promise<boolean> {
    // Requests that find the token expiring together share one refresh, so a
    // rotating refresh token is spent once.
    const key = connectorKey(companyId, connectorId);
    let running = tokenRefreshes.get(key);
    if (!running) {
      running = runTokenRefresh(oauthContext(companyId), connectorId).finally(() => tokenRefreshes.delete(key));
      tokenRefreshes.set(key, running);
    }
    return running;
  }

  const bearerOf = (record: ConnectorRecord | undefined): string | null => {
    const token = record?.auth?.accessToken?.trim() ?? "";
    return token === "" ? null : token;
  };

  async function sessionFor(companyId: string, record: ConnectorRecord): Promise<McpHttpSession> {
    const auth = record.auth;
    if (auth?.expiresAt && auth.refreshToken) {
      const expires = Date.parse(auth.expiresAt);
      if (Number.isFinite(expires) && expires < now().getTime() + REFRESH_MARGIN_MS) await tokenRefresh(companyId, record.id);
    }
    const bearer = bearerOf(findIn(companyId, record.id) ?? record);
    const cached = sessions.get(connectorKey(companyId, record.id));
    if (cached) {
      cached.bearer = bearer;
      return cached;
    }
    const url = (record.url ?? "").trim();
    if (!isValidConnectorURL(url)) throw configError(INVALID_URL_TEXT);
    const session = new McpHttpSession(url, record.headers ?? {}, bearer, { fetch: fetchFn, timeoutMs: env.httpTimeoutMs });
    sessions.set(connectorKey(companyId, record.id), session);
    return session;
  }

  async function requestIn(
    companyId: string,
    connectorId: string,
    method: string,
    params?: JsonObject | null,
    toolName?: string | null,
  ): Promise<JsonObject> {
    const record = findIn(companyId, connectorId);
    if (!record) throw configError(CONNECTOR_NOT_FOUND_TEXT);
    if (record.transport === "stdio") return stdio.request(record, companyId, method, params, REQUEST_LIMIT_SECS);
    const session = await sessionFor(companyId, record);
    try {
      return await session.request(method, params, toolName);
    } catch (err) {
      // A fresh token of the same sign-in would not carry the scopes a step-up asks for.
      if (!isMcpError(err, "unauthorized") || isStepUp(err) || !(await tokenRefresh(companyId, connectorId))) throw err;
      session.bearer = bearerOf(findIn(companyId, connectorId));
      return session.request(method, params, toolName);
    }
  }

  function markErrorIn(companyId: string, connectorId: string, error: unknown): void {
    const text = scrubbed(companyId, connectorId, errorText(error));
    setStatusIn(companyId, connectorId, { kind: "error", message: text });
    patchIn(companyId, connectorId, { lastError: text });
  }

  async function listTools(companyId: string, connectorId: string): Promise<number> {
    const tools = [];
    // Servers may send a handful of tools per page; the listing ends with the
    // last cursor, at the tool limit, or when the server stops making progress
    // (an empty page, or a cursor it sent before).
    const cursors = new Set<string>();
    let cursor: string | undefined;
    for (;;) {
      const answer = await requestIn(companyId, connectorId, "tools/list", cursor === undefined ? undefined : { cursor });
      const entries = Array.isArray(answer.tools) ? answer.tools : [];
      for (const entry of entries) {
        const tool = parseToolEntry(entry);
        if (tool) tools.push(tool);
      }
      const next = answer.nextCursor;
      if (typeof next !== "string" || tools.length >= TOOL_LISTING_LIMIT || entries.length === 0 || cursors.has(next)) break;
      cursors.add(next);
      cursor = next;
    }
    patchIn(companyId, connectorId, { tools, lastError: null, lastRefreshed: now().toISOString() });
    return tools.length;
  }

  async function signInThenList(companyId: string, connectorId: string, wwwAuthenticate: string | undefined): Promise<void> {
    try {
      await runSignIn(oauthContext(companyId), connectorId, wwwAuthenticate);
    } catch (signInError) {
      markErrorIn(companyId, connectorId, signInError);
      return;
    }
    await refreshIn(companyId, connectorId, "afterSignIn");
  }

  /**
   * "interactive" may open the browser to sign in; "quiet" never does;
   * "afterSignIn" is the listing that follows a sign-in, where a server that
   * still wants more scopes ends with the error instead of asking again.
   */
  async function refreshIn(companyId: string, connectorId: string, mode: "interactive" | "quiet" | "afterSignIn"): Promise<void> {
    const record = findIn(companyId, connectorId);
    if (!record) return;
    if (!record.enabled) {
      setStatusIn(companyId, connectorId, IDLE_STATUS);
      return;
    }
    const key = connectorKey(companyId, connectorId);
    const pendingStepUp = stepUps.get(key);
    if (mode === "interactive" && pendingStepUp !== undefined) {
      // A tool call was refused for want of scopes; the listing alone would not ask for them.
      stepUps.delete(key);
      await signInThenList(companyId, connectorId, pendingStepUp);
      return;
    }
    setStatusIn(companyId, connectorId, { kind: "connecting" });
    try {
      const n = await listTools(companyId, connectorId);
      setStatusIn(companyId, connectorId, { kind: "connected", tools: n });
    } catch (err) {
      if (!isMcpError(err, "unauthorized") || (mode === "afterSignIn" && isStepUp(err))) {
        markErrorIn(companyId, connectorId, err);
        return;
      }
      if (mode !== "interactive") {
        setStatusIn(companyId, connectorId, { kind: "needsSignIn" });
        return;
      }
      await signInThenList(companyId, connectorId, err.wwwAuthenticate);
    }
  }

  return {
    store,
    statusStore,

    findConnector: (connectorId) => findIn(companyNow(), connectorId),
    patchConnector: (connectorId, fields) => patchIn(companyNow(), connectorId, fields),
    httpSessionFor: (record) => sessionFor(companyNow(), record),
    mcpRequest: (connectorId, method, params, toolName) => requestIn(companyNow(), connectorId, method, params, toolName),

    async refreshConnector(connectorId, interactive) {
      try {
        await refreshIn(companyNow(), connectorId, interactive ? "interactive" : "quiet");
      } catch (err) {
        // Never fails: whatever slipped through is the connector's error.
        console.error("connector refresh failed", err);
      }
    },

    markConnectorError: (connectorId, error) => markErrorIn(companyNow(), connectorId, error),

    async callConnectorTool(connectorId, toolName, args) {
      const companyId = companyNow();
      const record = findIn(companyId, connectorId);
      if (!record) return { text: GONE_CONNECTOR_TEXT, isError: true };
      try {
        const result = await requestIn(companyId, connectorId, "tools/call", { name: toolName, arguments: args ?? {} }, toolName);
        if (statusStore.getState().status[connectorId]?.kind !== "connected") {
          setStatusIn(companyId, connectorId, { kind: "connected", tools: (record.tools ?? []).length });
        }
        return { text: toolResultText(result), isError: result.isError === true };
      } catch (err) {
        if (isMcpError(err, "unauthorized")) {
          if (isStepUp(err) && err.wwwAuthenticate !== undefined && isStillCompany(store, companyId)) {
            stepUps.set(connectorKey(companyId, connectorId), err.wwwAuthenticate);
          }
          setStatusIn(companyId, connectorId, { kind: "needsSignIn" });
          return {
            text: `The ${record.name} connector needs to be signed in again. Tell the Ormex (request_human_input) to open Connectors and click Sign in for ${record.name}.`,
            isError: true,
          };
        }
        const text = scrubbed(companyId, connectorId, errorText(err));
        setStatusIn(companyId, connectorId, { kind: "error", message: text });
        return { text: `The ${record.name} connector failed: ${text}`, isError: true };
      }
    },

    disconnectConnector(connectorId) {
      const companyId = companyNow();
      stepUps.delete(connectorKey(companyId, connectorId));
      sessions.delete(connectorKey(companyId, connectorId));
      stdio.stop(stdioKey(companyId, connectorId));
      statusStore.getState().set(connectorId, IDLE_STATUS);
    },

    signOutConnector(connectorId) {
      const companyId = companyNow();
      patchIn(companyId, connectorId, { auth: null });
      sessions.delete(connectorKey(companyId, connectorId));
      setStatusIn(companyId, connectorId, { kind: "needsSignIn" });
    },

    signInConnector: (connectorId, wwwAuthenticate) => runSignIn(oauthContext(companyNow()), connectorId, wwwAuthenticate),
    refreshConnectorToken: (connectorId) => tokenRefresh(companyNow(), connectorId),

    getConnectorStatus: (connectorId) => statusStore.getState().status[connectorId] ?? IDLE_STATUS,
    setConnectorStatus: (connectorId, status) => statusStore.getState().set(connectorId, status),
  };
}
