// The agent runtime's view of the connector layer. The connector layer sits
// beside the agent (it talks to MCP servers) and installs itself here at
// start-up; until it does, no connector tool is offered or callable.
import type { ConnectorRecord, ConnectorTool, EmployeeRecord } from "../store/model";

export interface ConnectorToolEntry {
  connector: ConnectorRecord;
  tool: ConnectorTool;
}

export interface ConnectorCallOutcome {
  text: string;
  isError: boolean;
}

export interface ConnectorRuntime {
  /** Whether the employee may use the connector at all. */
  canUseConnector(connector: ConnectorRecord, employeeID: string): boolean;
  /** Exposed name (mcp_<server>_<tool>) → the connector and tool it stands for. */
  connectorToolMap(employee: EmployeeRecord, connectors: readonly ConnectorRecord[]): Map<string, ConnectorToolEntry>;
  /** Whether a call of the tool waits for the owner's approval. */
  needsApproval(connector: ConnectorRecord, tool: ConnectorTool): boolean;
  /** Calls the tool; never fails, its failures arrive as error outcomes. */
  callConnectorTool(connectorID: string, toolName: string, args: Record<string, unknown>): Promise<ConnectorCallOutcome>;
}

/** The access rule of a connector, usable before the connector layer is installed. */
export function defaultCanUseConnector(connector: ConnectorRecord, employeeID: string): boolean {
  if (!connector.enabled) return false;
  const allowed = connector.allowedEmployeeIDs;
  return allowed == null || allowed.includes(employeeID);
}

const noConnectors: ConnectorRuntime = {
  canUseConnector: defaultCanUseConnector,
  connectorToolMap: () => new Map(),
  needsApproval: () => true,
  callConnectorTool: async () => ({ text: "Connectors are not available.", isError: true }),
};

let current: ConnectorRuntime = noConnectors;

export function installConnectorRuntime(runtime: Partial<ConnectorRuntime>): void {
  current = { ...current, ...runtime };
}

/** Back to no connectors (tests). */
export function resetConnectorRuntime(): void {
  current = noConnectors;
}

export function connectorRuntime(): ConnectorRuntime {
  return current;
}
