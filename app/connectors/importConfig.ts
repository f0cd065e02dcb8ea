// Reading and writing the texts through which the owner gives connectors:
// a pasted MCP client configuration (JSON), an argument line, and lines of
// names and values for environment variables and headers.
import type { ConnectorRecord } from "../store/model";
import { newConnector } from "./records";

export const INVALID_JSON_TEXT = "That isn't valid JSON.";
export const NO_SERVERS_TEXT = 'No servers found. Paste a config with "mcpServers".';
const SINGLE_SERVER_NAME = "Imported server";

type Obj = Record<string, unknown>;

function isObject(v: unknown): v is Obj {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

const nonEmpty = (v: unknown): v is string => typeof v === "string" && v !== "";

/** A stored map of texts from a pasted value: texts kept, numbers and booleans written out, the rest dropped. */
function textMap(value: unknown): Record<string, string> {
  if (!isObject(value)) return {};
  const entries: [string, string][] = [];
  for (const [k, v] of Object.entries(value)) {
    if (typeof v === "string") entries.push([k, v]);
    else if (typeof v === "number" || typeof v === "boolean") entries.push([k, String(v)]);
  }
  return Object.fromEntries(entries);
}

function serverMap(parsed: unknown): Obj | null {
  if (!isObject(parsed)) return null;
  if (isObject(parsed.mcpServers)) return parsed.mcpServers;
  if (isObject(parsed.servers)) return parsed.servers;
  if (nonEmpty(parsed.url) || nonEmpty(parsed.command)) return { [SINGLE_SERVER_NAME]: parsed };
  return parsed;
}

/** The connectors a pasted configuration describes (not yet stored), sorted by name; throws with the owner's message. */
export function importConnectorConfig(text: string): ConnectorRecord[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(INVALID_JSON_TEXT);
  }
  const map = serverMap(parsed);
  const entries = Object.entries(map ?? {}).filter(
    (e): e is [string, Obj] => isObject(e[1]) && (nonEmpty(e[1].url) || nonEmpty(e[1].serverUrl) || nonEmpty(e[1].command)),
  );
  if (entries.length === 0) throw new Error(NO_SERVERS_TEXT);
  entries.sort((a, b) => a[0].localeCompare(b[0]));
  return entries.map(([name, entry]) => {
    const record = newConnector(name);
    const url = nonEmpty(entry.url) ? entry.url : nonEmpty(entry.serverUrl) ? entry.serverUrl : "";
    if (url !== "") return { ...record, transport: "http", url, headers: textMap(entry.headers) };
    return {
      ...record,
      transport: "stdio",
      command: entry.command as string,
      args: Array.isArray(entry.args) ? entry.args.map((a) => (typeof a === "string" ? a : (JSON.stringify(a) ?? String(a)))) : [],
      env: textMap(entry.env),
    };
  });
}

/** Splits an argument line: quotes group, no escapes, "" gives an empty argument. */
export function splitCommandLine(text: string): string[] {
  const out: string[] = [];
  let current = "";
  let quote: string | null = null;
  let quoted = false;
  for (const ch of text) {
    if (quote !== null) {
      if (ch === quote) quote = null;
      else current += ch;
    } else if (ch === '"' || ch === "'") {
      quote = ch;
      quoted = true;
    } else if (/\s/.test(ch)) {
      if (current !== "" || quoted) out.push(current);
      current = "";
      quoted = false;
    } else {
      current += ch;
    }
  }
  if (current !== "" || quoted) out.push(current);
  return out;
}

/** Lines of a name, the separator and a value; unreadable lines are skipped, a later name wins. */
export function parseKeyValueLines(text: string, separator: "=" | ":"): Record<string, string> {
  const values = new Map<string, string>();
  for (const line of text.split(/\r?\n/)) {
    const at = line.indexOf(separator);
    if (at <= 0) continue;
    const name = line.slice(0, at).trim();
    if (name === "") continue;
    values.set(name, line.slice(at + 1).trim());
  }
  // fromEntries defines own members, so a name such as "__proto__" stays a plain entry.
  return Object.fromEntries(values);
}

/** The argument line the editor shows: arguments joined by blanks, those with white space (or empty) in double quotes. */
export function argsText(args: readonly string[]): string {
  return args.map((a) => (a === "" || /\s/.test(a) ? `"${a}"` : a)).join(" ");
}

export function envText(env: Readonly<Record<string, string>>): string {
  return Object.entries(env)
    .map(([k, v]) => `${k}=${v}`)
    .join("\n");
}

export function headersText(headers: Readonly<Record<string, string>>): string {
  return Object.entries(headers)
    .map(([k, v]) => `${k}: ${v}`)
    .join("\n");
}
