// The connector layer as the rest of the program sees it. Each window has one
// layer per company store (tests run several side by side); the functions
// below act on this window's own store.
import { storeEnvOf } from "../store/companyStore";
import type { StoreHooks } from "../store/hooks";
import type { ConnectorRecord, ConnectorTool, EmployeeRecord } from "../store/model";
import type { StoreApi } from "../store/storeTypes";
import { createConnectorLayer, type ConnectorCallResult, type ConnectorLayer, type ConnectorLayerEnv } from "./connectorLayer";
import { canUseConnector, needsApproval } from "./records";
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

/**
 * The connector layer of a company store, made at first use with the store's
 * own platform and clock; `env` (tests) is used only when it is made.
 */
export function connectorLayerFor(store: StoreApi, env: Omit<ConnectorLayerEnv, "store"> = {}): ConnectorLayer {
  let layer = layers.get(store);
  if (!layer) {
    layer = createConnectorLayer({ platform: storeEnvOf(store).platform, now: storeEnvOf(store).now, ...env, store });
    layers.set(store, layer);
  }
  return layer;
}

/** Forgets a store's layer (tests). */
export function dropConnectorLayer(store: StoreApi): void {
  layers.delete(store);
}

/** The connector layer's part of the store's hooks: a company switch or a removal disconnects. */
export const connectorHooks: Pick<StoreHooks, "disconnectConnector"> = {
  disconnectConnector: (store, connectorId) => connectorLayerFor(store).disconnectConnector(connectorId),
};

/** What the agent runtime calls, bound to one store (its window). */
export interface AgentConnectorRuntime {
  canUseConnector(connector: ConnectorRecord, employeeID: string): boolean;
  connectorToolMap(employee: EmployeeRecord, connectors: readonly ConnectorRecord[]): ConnectorToolMap;
  needsApproval(connector: ConnectorRecord, tool: ConnectorTool): boolean;
  callConnectorTool(connectorID: string, toolName: string, args: Record<string, unknown>): Promise<ConnectorCallResult>;
}

export function connectorRuntimeFor(store: StoreApi): AgentConnectorRuntime {
  return {
    canUseConnector,
    connectorToolMap,
    needsApproval,
    callConnectorTool: (connectorID, toolName, args) => connectorLayerFor(store).callConnectorTool(connectorID, toolName, args),
  };
}

export { useConnectorStatus } from "./statusHook";
