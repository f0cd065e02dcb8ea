// The connector layer as the rest of the program sees it. Each window has one
// layer per company store (tests run several side by side); the functions
// below act on this window's own store.
import { platform as installedPlatform } from "../platform";
import type { Platform } from "../platform/types";
import { companyStore, storeEnvOf } from "../store/companyStore";
import { installStoreHooks } from "../store/hooks";
import type { ConnectorRecord, ConnectorTool, EmployeeRecord } from "../store/model";
import type { StoreApi } from "../store/storeTypes";
import { createConnectorLayer, type ConnectorCallResult, type ConnectorLayer, type ConnectorLayerEnv } from "./connectorLayer";
import { canUseConnector, needsApproval } from "./records";
import type { JsonObject } from "./rpcResponse";
import type { ConnectorStatus } from "./statusStore";
import { connectorToolMap, type ConnectorToolMap } from "./toolNames";

export * from "./records";
export * from "./mcpError";
export * from "./toolNames";
export * from "./toolResult";
export * from "./statusStore";
export * from "./importConfig";
export { base64URL, codeChallenge, newCodeVerifier, randomBase64URL } from "../providers/pkce";
export { McpHttpSession, EXCHANGE_LIMIT_MS } from "./httpSession";
export { PROTOCOL_VERSION, initializeParams } from "./protocol";
export { StdioConnections, stdioKey, hostFailure } from "./stdioTransport";
export { createConnectorLayer, INVALID_URL_TEXT, GONE_CONNECTOR_TEXT } from "./connectorLayer";
export type { ConnectorCallResult, ConnectorLayer, ConnectorLayerEnv } from "./connectorLayer";
export { LOOPBACK_PORT, loopbackRedirectURI, clientMetadataDocumentURL } from "./oauth/signIn";

const layers = new WeakMap<StoreApi, ConnectorLayer>();

function platformOfStore(store: StoreApi): () => Platform {
  try {
    return storeEnvOf(store).platform;
  } catch {
    return () => installedPlatform();
  }
}

function clockOfStore(store: StoreApi): () => Date {
  try {
    return storeEnvOf(store).now;
  } catch {
    return () => new Date();
  }
}

/**
 * The connector layer of a company store, made at first use with the store's
 * own platform and clock; `env` (tests) is used only when it is made.
 */
export function connectorLayerFor(store: StoreApi, env: Omit<ConnectorLayerEnv, "store"> = {}): ConnectorLayer {
  let layer = layers.get(store);
  if (!layer) {
    layer = createConnectorLayer({ platform: platformOfStore(store), now: clockOfStore(store), ...env, store });
    layers.set(store, layer);
  }
  return layer;
}

/** Forgets a store's layer (tests). */
export function dropConnectorLayer(store: StoreApi): void {
  layers.delete(store);
}

/** Installs the connector layer into the store's hooks: a company switch or a removal disconnects. Call once at start-up. */
export function installConnectors(): void {
  installStoreHooks({
    disconnectConnector: (store, connectorId) => connectorLayerFor(store).disconnectConnector(connectorId),
  });
}

/** What the agent runtime calls, bound to one store (its window). */
export interface AgentConnectorRuntime {
  canUseConnector(connector: ConnectorRecord, employeeID: string): boolean;
  connectorToolMap(employee: EmployeeRecord, connectors: readonly ConnectorRecord[]): ConnectorToolMap;
  needsApproval(connector: ConnectorRecord, tool: ConnectorTool): boolean;
  callConnectorTool(connectorID: string, toolName: string, args: Record<string, unknown>): Promise<ConnectorCallResult>;
}

export function connectorRuntimeFor(store: StoreApi = companyStore): AgentConnectorRuntime {
  return {
    canUseConnector,
    connectorToolMap,
    needsApproval,
    callConnectorTool: (connectorID, toolName, args) => connectorLayerFor(store).callConnectorTool(connectorID, toolName, args),
  };
}

// This window's operations (the Connectors page and the agent runtime of the window).
const windowLayer = () => connectorLayerFor(companyStore);

export const findConnector = (connectorId: string): ConnectorRecord | undefined => windowLayer().findConnector(connectorId);
export const patchConnector = (connectorId: string, fields: Partial<ConnectorRecord>): void => windowLayer().patchConnector(connectorId, fields);
export const mcpRequest = (connectorId: string, method: string, params?: JsonObject | null, toolName?: string | null): Promise<JsonObject> =>
  windowLayer().mcpRequest(connectorId, method, params, toolName);
export const refreshConnector = (connectorId: string, interactive: boolean): Promise<void> => windowLayer().refreshConnector(connectorId, interactive);
export const markConnectorError = (connectorId: string, error: unknown): void => windowLayer().markConnectorError(connectorId, error);
export const callConnectorTool = (connectorId: string, toolName: string, args?: Record<string, unknown> | null): Promise<ConnectorCallResult> =>
  windowLayer().callConnectorTool(connectorId, toolName, args);
export const disconnectConnector = (connectorId: string): void => windowLayer().disconnectConnector(connectorId);
export const signOutConnector = (connectorId: string): void => windowLayer().signOutConnector(connectorId);
export const signInConnector = (connectorId: string, wwwAuthenticate?: string | null): Promise<void> =>
  windowLayer().signInConnector(connectorId, wwwAuthenticate);
export const refreshConnectorToken = (connectorId: string): Promise<boolean> => windowLayer().refreshConnectorToken(connectorId);
export const getConnectorStatus = (connectorId: string): ConnectorStatus => windowLayer().getConnectorStatus(connectorId);
export const setConnectorStatus = (connectorId: string, status: ConnectorStatus): void => windowLayer().setConnectorStatus(connectorId, status);
/** This window's live statuses, for views (subscribe, getState). */
export const connectorStatusStore = () => windowLayer().statusStore;
export { useConnectorStatus } from "./statusHook";
