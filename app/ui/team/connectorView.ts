// What the Connectors page shows of a connector and how its edits become a
// record, apart from the views.
import {
  argsText,
  connectorStatusText,
  envText,
  headersText,
  isValidConnectorURL,
  parseKeyValueLines,
  splitCommandLine,
  type ConnectorStatus,
} from "../../connectors";
import type { ConnectorRecord, EmployeeRecord } from "../../store/model";

/** Shown wherever a local server's command is added: the editor and the paste dialog, which starts every pasted command at once. */
export const LOCAL_SERVER_TRUST_NOTE = "Ormex starts this program on your computer and talks to it directly. Only add commands you trust.";

export interface CardStatus {
  text: string;
  /** A style-sheet colour variable. */
  color: string;
}

/** The status line of a card: the live status, or the stored outcome of the last listing while idle. */
export function cardStatus(connector: ConnectorRecord, status: ConnectorStatus): CardStatus {
  if (connector.enabled !== true) return { text: "Turned off", color: "var(--text-dim)" };
  const tools = connector.tools ?? [];
  switch (status.kind) {
    case "idle":
      if (connector.lastError) return { text: `Error: ${connector.lastError}`, color: "var(--danger)" };
      if (tools.length > 0) return { text: `Ready · ${tools.length} tools`, color: "var(--green)" };
      return { text: "Not connected yet", color: "var(--text-dim)" };
    case "connected":
      return { text: connectorStatusText(status), color: "var(--green)" };
    case "needsSignIn":
    case "signingIn":
      return { text: connectorStatusText(status), color: "var(--orange)" };
    case "error":
      return { text: connectorStatusText(status), color: "var(--danger)" };
    default:
      return { text: connectorStatusText(status), color: "var(--text-dim)" };
  }
}

export function isBusy(status: ConnectorStatus): boolean {
  return status.kind === "connecting" || status.kind === "signingIn";
}

/** Who may use the connector: "All employees", "Nobody", or the names in company order. */
export function accessLabel(connector: ConnectorRecord, employees: readonly EmployeeRecord[]): string {
  const allowed = connector.allowedEmployeeIDs;
  if (allowed == null) return "All employees";
  if (allowed.length === 0) return "Nobody";
  const ids = new Set(allowed);
  return employees
    .filter((e) => ids.has(e.id))
    .map((e) => e.name)
    .join(", ");
}

/** The access button's label: a long list of names becomes a count. */
export function accessButtonLabel(label: string, connector: ConnectorRecord): string {
  return label.length > 40 ? `${(connector.allowedEmployeeIDs ?? []).length} employees` : label;
}

/** The access list with the employee let in or left out; "everyone" becomes the list of just that one. */
export function withAccess(allowed: readonly string[] | null | undefined, employeeId: string, on: boolean): string[] {
  const list = (allowed ?? []).filter((id) => id !== employeeId);
  return on ? [...list, employeeId] : list;
}

/** The switched-off tools after the owner switched one tool on or off. */
export function withToolEnabled(disabled: readonly string[], name: string, enabled: boolean): string[] {
  const rest = disabled.filter((n) => n !== name);
  return enabled ? rest : [...rest, name];
}

/** The three texts the editor shows for a connector's lists. */
export interface EditorTexts {
  args: string;
  env: string;
  headers: string;
}

export function editorTexts(c: ConnectorRecord): EditorTexts {
  return { args: argsText(c.args ?? []), env: envText(c.env ?? {}), headers: headersText(c.headers ?? {}) };
}

export function advancedStartsOpen(c: ConnectorRecord): boolean {
  return (c.oauthClientID ?? "") !== "" || Object.keys(c.headers ?? {}).length > 0;
}

export function canSaveConnector(c: ConnectorRecord): boolean {
  if (c.name.trim() === "") return false;
  return c.transport === "http" ? isValidConnectorURL(c.url) : c.command.trim() !== "";
}

export type EditedFields = Pick<ConnectorRecord, "name" | "url" | "command" | "transport" | "oauthClientID" | "oauthClientSecret" | "args" | "env" | "headers">;

/** The fields the editor writes (both transports', whichever is chosen). */
export function editedFields(c: ConnectorRecord, texts: EditorTexts): EditedFields {
  return {
    name: c.name.trim(),
    url: c.url.trim(),
    command: c.command.trim(),
    transport: c.transport,
    oauthClientID: c.oauthClientID,
    oauthClientSecret: c.oauthClientSecret,
    args: splitCommandLine(texts.args),
    env: parseKeyValueLines(texts.env, "="),
    headers: parseKeyValueLines(texts.headers, ":"),
  };
}

/** A stored connector with the editor's fields; a new URL drops the sign-in, which belonged to the old server. */
export function withEdits(stored: ConnectorRecord, fields: EditedFields): ConnectorRecord {
  const next: ConnectorRecord = { ...stored, ...fields };
  if (fields.url !== stored.url) next.auth = null;
  return next;
}
