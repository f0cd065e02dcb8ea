// The names under which connector tools are offered to the model:
// mcp_<server label>_<tool label>, at most 64 characters, and the map from
// those names back to the connector and tool an employee may call.
import type { ConnectorRecord, ConnectorTool, EmployeeRecord } from "../store/model";
import { canUseConnector } from "./records";

export const MAX_TOOL_NAME = 64;
const SERVER_LABEL_CHARS = 18;
const SHORTENED_PREFIX = 57;

export interface ConnectorToolEntry {
  connector: ConnectorRecord;
  tool: ConnectorTool;
}

/** Exposed tool name → the connector and tool it stands for, in insertion order. */
export type ConnectorToolMap = Map<string, ConnectorToolEntry>;

/** Lower case; every run of characters other than a-z and 0-9 becomes one "_"; cut to `max`. */
export function slugLabel(text: string, max: number): string {
  const slug = text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "_")
    .replace(/^_+|_+$/g, "");
  return slug.slice(0, max).replace(/_+$/, "");
}

/** 32-bit FNV-1a over the UTF-16 code units, as 8 lower-case hex digits. */
export function fnv1aHex(text: string): string {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16).padStart(8, "0");
}

/**
 * A unique label per connector, over all the company's connectors in stored
 * order: the first of a label keeps it, the n-th gets the label followed by n.
 */
export function serverLabels(connectors: readonly ConnectorRecord[]): Map<string, string> {
  const labels = new Map<string, string>();
  const seen = new Map<string, number>();
  for (const c of connectors) {
    const base = slugLabel(c.name ?? "", SERVER_LABEL_CHARS) || "server";
    const n = (seen.get(base) ?? 0) + 1;
    seen.set(base, n);
    labels.set(c.id, n === 1 ? base : `${base}${n}`);
  }
  return labels;
}

/** The name the model sees for a server's tool. */
export function exposedToolName(serverLabel: string, toolName: string): string {
  const name = `mcp_${serverLabel}_${slugLabel(toolName, MAX_TOOL_NAME)}`;
  if (name.length <= MAX_TOOL_NAME) return name;
  // Shortened names stay apart by a hash of the server's own tool name.
  return `${name.slice(0, SHORTENED_PREFIX)}_${fnv1aHex(toolName).slice(0, 6)}`;
}

/** The connector tools the employee may call, keyed by exposed name; the first of a name wins. */
export function connectorToolMap(employee: Pick<EmployeeRecord, "id">, connectors: readonly ConnectorRecord[]): ConnectorToolMap {
  const labels = serverLabels(connectors);
  const map: ConnectorToolMap = new Map();
  for (const connector of connectors) {
    if (!canUseConnector(connector, employee.id)) continue;
    const disabled = connector.disabledTools ?? [];
    const label = labels.get(connector.id) ?? "server";
    for (const tool of connector.tools ?? []) {
      if (disabled.includes(tool.name)) continue;
      const name = exposedToolName(label, tool.name);
      if (!map.has(name)) map.set(name, { connector, tool });
    }
  }
  return map;
}
