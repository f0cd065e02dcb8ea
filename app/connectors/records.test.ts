import { describe, expect, it } from "vitest";

import type { ConnectorRecord, ConnectorTool } from "../store/model";
import { canUseConnector, isValidConnectorURL, needsApproval, newConnector, parseToolEntry } from "./records";

function connector(over: Partial<ConnectorRecord> = {}): ConnectorRecord {
  return { ...newConnector("Wiki"), ...over };
}

const tool = (over: Partial<ConnectorTool> = {}): ConnectorTool => ({
  name: "search",
  description: "",
  inputSchema: { type: "object" },
  readOnly: false,
  ...over,
});

describe("newConnector", () => {
  it("gives the defaults in the stored field order", () => {
    const c = newConnector();
    expect(Object.keys(c)).toEqual([
      "id", "name", "enabled", "transport", "url", "headers", "oauthClientID", "oauthClientSecret", "command", "args", "env",
      "auth", "tools", "lastError", "lastRefreshed", "disabledTools", "alwaysAllowTools", "approval", "allowedEmployeeIDs",
    ]);
    expect(c).toMatchObject({ name: "", enabled: true, transport: "http", approval: "writes", allowedEmployeeIDs: null, auth: null });
    expect(c.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(newConnector("GitHub").name).toBe("GitHub");
    expect(newConnector().id).not.toBe(c.id);
  });
});

describe("canUseConnector", () => {
  const absent = connector();
  delete (absent as Partial<ConnectorRecord>).allowedEmployeeIDs;
  it.each<[string, ConnectorRecord, string, boolean]>([
    ["null list admits everyone", connector({ allowedEmployeeIDs: null }), "e1", true],
    ["absent list admits everyone", absent, "e1", true],
    ["empty list admits nobody", connector({ allowedEmployeeIDs: [] }), "e1", false],
    ["listed id", connector({ allowedEmployeeIDs: ["e1", "e2"] }), "e2", true],
    ["unlisted id", connector({ allowedEmployeeIDs: ["e1"] }), "e3", false],
    ["a removed employee's id matches nobody else", connector({ allowedEmployeeIDs: ["gone"] }), "e1", false],
    ["disabled, open list", connector({ enabled: false }), "e1", false],
    ["disabled, listed id", connector({ enabled: false, allowedEmployeeIDs: ["e1"] }), "e1", false],
  ])("%s", (_name, c, employeeId, expected) => {
    expect(canUseConnector(c, employeeId)).toBe(expected);
  });
});

describe("needsApproval", () => {
  it.each<[string, Partial<ConnectorRecord>, Partial<ConnectorTool>, boolean]>([
    ["read-only under writes", { approval: "writes" }, { readOnly: true }, false],
    ["write under writes", { approval: "writes" }, { readOnly: false }, true],
    ["read-only under always", { approval: "always" }, { readOnly: true }, true],
    ["write under never", { approval: "never" }, { readOnly: false }, false],
    ["always-allowed under always", { approval: "always", alwaysAllowTools: ["search"] }, {}, false],
    ["another tool always-allowed", { approval: "always", alwaysAllowTools: ["other"] }, {}, true],
    ["unknown policy counts as writes", { approval: "sometimes" as never }, { readOnly: false }, true],
    ["unknown policy, read-only", { approval: "sometimes" as never }, { readOnly: true }, false],
  ])("%s", (_name, c, t, expected) => {
    expect(needsApproval(connector(c), tool(t))).toBe(expected);
  });
});

describe("parseToolEntry", () => {
  it.each<[string, unknown, ConnectorTool | null]>([
    ["no name", { description: "x" }, null],
    ["number name", { name: 5 }, null],
    ["empty name", { name: "" }, null],
    ["not an object", "search", null],
    [
      "bare name",
      { name: "a" },
      { name: "a", description: "", inputSchema: { type: "object" }, readOnly: false },
    ],
    [
      "title from annotations, read-only hint as a string is not read-only",
      { name: "a", annotations: { title: "A", readOnlyHint: "true" } },
      { name: "a", title: "A", description: "", inputSchema: { type: "object" }, readOnly: false },
    ],
    [
      "own title wins, schema kept as sent, other members dropped",
      {
        name: "a",
        title: "Own",
        description: "d",
        inputSchema: { $schema: "x", type: "object", required: ["q"] },
        outputSchema: {},
        icons: [],
        annotations: { title: "Ann", readOnlyHint: true, destructiveHint: false },
      },
      { name: "a", title: "Own", description: "d", inputSchema: { $schema: "x", type: "object", required: ["q"] }, readOnly: true },
    ],
    [
      "schema that is not an object",
      { name: "a", inputSchema: [1], description: 7 },
      { name: "a", description: "", inputSchema: { type: "object" }, readOnly: false },
    ],
  ])("%s", (_name, entry, expected) => {
    expect(parseToolEntry(entry)).toEqual(expected);
  });
});

it.each([
  ["https://mcp.example.com/mcp", true],
  ["HTTP://localhost:3000", true],
  ["  https://x.io  ", true],
  ["ftp://x.io", false],
  ["https://", false],
  ["https:// x", false],
  ["mcp.example.com", false],
])("connector URL %s valid: %s", (url, ok) => {
  expect(isValidConnectorURL(url)).toBe(ok);
});
