// Connector records: the factory, the two access rules the agent runtime
// applies before it offers or runs a connector tool, and how one entry of a
// server's tool list becomes a stored tool.
import { newID, type ConnectorRecord, type ConnectorTool } from "../store/model";

export type {
  ApprovalPolicy,
  ConnectorAuth,
  ConnectorRecord,
  ConnectorTool,
  ConnectorTransport,
  RegistrationMethod,
} from "../store/model";

/** What a remote connector's URL must look like (scheme and a host). */
export const CONNECTOR_URL_PATTERN = /^https?:\/\/[^/\s]+/i;

/** The example address shown wherever an MCP endpoint URL is asked for. */
export const EXAMPLE_MCP_URL = "https://mcp.example.com/mcp";

export function isValidConnectorURL(url: string): boolean {
  return CONNECTOR_URL_PATTERN.test(url.trim());
}

/** Labels of the two transports, as the page offers them. */
export const transportLabels = {
  http: "Remote (URL)",
  stdio: "Local (command)",
} as const;

/** Labels of the approval policies, in the order the page offers them. */
export const approvalPolicyLabels = {
  always: "Always ask me",
  writes: "Ask before actions that change things",
  never: "Never ask",
} as const;

/** A new connector with the defaults: remote, on, asking before writes, open to every employee. */
export function newConnector(name = ""): ConnectorRecord {
  return {
    id: newID(),
    name,
    enabled: true,
    transport: "http",
    url: "",
    headers: {},
    oauthClientID: "",
    oauthClientSecret: "",
    command: "",
    args: [],
    env: {},
    auth: null,
    tools: [],
    lastError: null,
    lastRefreshed: null,
    disabledTools: [],
    alwaysAllowTools: [],
    approval: "writes",
    allowedEmployeeIDs: null,
  };
}

/** Whether the employee may use the connector: it is on and its access list (absent = everyone) admits them. */
export function canUseConnector(connector: ConnectorRecord, employeeID: string): boolean {
  if (connector.enabled !== true) return false;
  const allowed = connector.allowedEmployeeIDs;
  return allowed == null || allowed.includes(employeeID);
}

/** Whether a call of the tool waits for the owner's approval. */
export function needsApproval(connector: ConnectorRecord, tool: ConnectorTool): boolean {
  if ((connector.alwaysAllowTools ?? []).includes(tool.name)) return false;
  if (connector.approval === "always") return true;
  if (connector.approval === "never") return false;
  return tool.readOnly !== true;
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** One entry of a tools/list answer as a stored tool; null for an entry without a usable name. */
export function parseToolEntry(entry: unknown): ConnectorTool | null {
  if (!isObject(entry)) return null;
  const name = entry.name;
  if (typeof name !== "string" || name === "") return null;
  const annotations = isObject(entry.annotations) ? entry.annotations : {};
  const title = typeof entry.title === "string" ? entry.title : typeof annotations.title === "string" ? annotations.title : undefined;
  const tool: ConnectorTool = {
    name,
    description: typeof entry.description === "string" ? entry.description : "",
    inputSchema: isObject(entry.inputSchema) ? entry.inputSchema : { type: "object" },
    readOnly: annotations.readOnlyHint === true,
  };
  // Keep the stored field order: name, title, description, inputSchema, readOnly.
  return title === undefined ? tool : { name, title, description: tool.description, inputSchema: tool.inputSchema, readOnly: tool.readOnly };
}
