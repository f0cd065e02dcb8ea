import type { ServerResponse } from "node:http";
import { afterEach, describe, expect, it } from "vitest";

import type { ConnectorRuntime } from "../agent/connectorSeam";
import { startEverythingServer, type EverythingServer } from "../../tests/fixtures/mcp-http/everythingServer";
import { json, startWireServer, type WireRequest, type WireServer } from "../../tests/fixtures/mcp-http/wireServer";
import { createCompanyStore } from "../store/companyStore";
import { emptyCompanyData, type ConnectorRecord } from "../store/model";
import { GONE_CONNECTOR_TEXT, INVALID_URL_TEXT } from "./connectorLayer";
import { connectorHooks, connectorLayerFor, connectorRuntimeFor, dropConnectorLayer } from "./index";
import { newConnector } from "./records";
import { connectorStatusText, type ConnectorStatus } from "./statusStore";
import { COMPANY_ID, makeConnectorKit, until, type ConnectorKit } from "./testing/connectorKit";

let kit: ConnectorKit;
let wire: WireServer | undefined;
let everything: EverythingServer | undefined;

afterEach(async () => {
  await kit?.close();
  await wire?.close();
  await everything?.close();
  wire = undefined;
  everything = undefined;
});

function remote(url: string, over: Partial<ConnectorRecord> = {}): ConnectorRecord {
  return { ...newConnector("Remote"), url, ...over };
}

/** A server that answers the handshake and hands everything else to `answer`. */
async function mcpWire(answer: (req: WireRequest, res: ServerResponse) => void | Promise<void>): Promise<WireServer> {
  wire = await startWireServer(async (req, res) => {
    if (req.json?.method === "initialize") return json(res, 200, { jsonrpc: "2.0", id: req.json.id, result: {} }, { "Mcp-Session-Id": "s" });
    if (req.json && !("id" in req.json)) return void res.writeHead(202).end();
    await answer(req, res);
  });
  return wire;
}

const result = (req: WireRequest, res: ServerResponse, value: unknown) => json(res, 200, { jsonrpc: "2.0", id: req.json.id, result: value });
const tools = (from: number, n: number) => Array.from({ length: n }, (_, i) => ({ name: `tool_${from + i}` }));

describe("listing tools", () => {
  it("lists the reference server's tools and shows the count", async () => {
    everything = await startEverythingServer();
    const c = remote(everything.url);
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    const seen: ConnectorStatus[] = [];
    kit.layer.statusStore.subscribe((s) => seen.push(s.status[c.id]));
    await kit.layer.refreshConnector(c.id, false);

    const record = kit.record(c.id)!;
    expect(record.tools.length).toBeGreaterThan(5);
    expect(record.tools.find((t) => t.name === "echo")).toMatchObject({ description: expect.any(String), inputSchema: expect.objectContaining({ type: "object" }) });
    expect(record.lastRefreshed).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(seen.map((s) => s.kind)).toEqual(["connecting", "connected"]);
    expect(connectorStatusText(kit.layer.getConnectorStatus(c.id))).toBe(`Connected · ${record.tools.length} tools`);
  });

  it("fetches another page while fewer than 500 tools are collected", async () => {
    await mcpWire((req, res) => {
      const cursor = req.json.params?.cursor;
      if (cursor === undefined) return result(req, res, { tools: tools(0, 450), nextCursor: "p2" });
      if (cursor === "p2") return result(req, res, { tools: tools(450, 100), nextCursor: "p3" });
      return result(req, res, { tools: tools(550, 1) });
    });
    const c = remote(`${wire!.url}/mcp`);
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    await kit.layer.refreshConnector(c.id, false);
    const lists = wire!.requests.filter((r) => r.json?.method === "tools/list");
    expect(lists.map((r) => r.json.params)).toEqual([undefined, { cursor: "p2" }]);
    expect(kit.record(c.id)!.tools).toHaveLength(550);
  });

  it.each<[string, (page: number) => { tools: unknown[]; nextCursor?: string }, number, number]>([
    ["one tool per page, up to the 500-tool limit", (page) => ({ tools: tools(page, 1), nextCursor: `c${page + 1}` }), 500, 500],
    ["an empty page that still carries a cursor", (page) => ({ tools: page < 3 ? tools(page, 1) : [], nextCursor: `c${page + 1}` }), 4, 3],
    ["a cursor the server sent before", (page) => ({ tools: tools(page, 2), nextCursor: `c${(page % 3) + 1}` }), 4, 8],
  ])("follows cursors and stops at %s", async (_name, page, requests, stored) => {
    await mcpWire((req, res) => {
      const cursor = req.json.params?.cursor as string | undefined;
      result(req, res, page(cursor === undefined ? 0 : Number(cursor.slice(1))));
    });
    const c = remote(`${wire!.url}/mcp`);
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    await kit.layer.refreshConnector(c.id, false);
    expect(wire!.requests.filter((r) => r.json?.method === "tools/list")).toHaveLength(requests);
    expect(kit.record(c.id)!.tools).toHaveLength(stored);
    expect(connectorStatusText(kit.layer.getConnectorStatus(c.id))).toBe(`Connected · ${stored} tools`);
  });

  it("drops nameless entries and replaces the old list", async () => {
    await mcpWire((req, res) => result(req, res, { tools: [{ name: "a" }, { title: "nameless" }, { name: 3 }, { name: "b", annotations: { readOnlyHint: true } }] }));
    const c = remote(`${wire!.url}/mcp`, { tools: [{ name: "old", description: "", inputSchema: {}, readOnly: false }], lastError: "before" });
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    await kit.layer.refreshConnector(c.id, false);
    expect(kit.record(c.id)!.tools.map((t) => [t.name, t.readOnly])).toEqual([
      ["a", false],
      ["b", true],
    ]);
    expect(kit.record(c.id)!.lastError).toBeNull();
  });

  it.each<[string, Partial<ConnectorRecord>, string]>([
    ["an invalid URL", { url: "mcp.example.com/mcp" }, INVALID_URL_TEXT],
    ["an unreachable server", { url: "http://127.0.0.1:1/mcp" }, "Couldn't reach the server: "],
  ])("records %s as the connector's error", async (_name, over, text) => {
    const c = remote("", over);
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.lastError!.startsWith(text)).toBe(true);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "error", message: kit.record(c.id)!.lastError });
    expect(connectorStatusText(kit.layer.getConnectorStatus(c.id))).toBe(`Error: ${kit.record(c.id)!.lastError}`);
  });

  it("does nothing for a connector that is off or gone", async () => {
    await mcpWire((req, res) => result(req, res, { tools: [] }));
    const c = remote(`${wire!.url}/mcp`, { enabled: false });
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    kit.layer.setConnectorStatus(c.id, { kind: "error", message: "x" });
    await kit.layer.refreshConnector(c.id, true);
    await kit.layer.refreshConnector("missing", true);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "idle" });
    expect(kit.layer.getConnectorStatus("missing")).toEqual({ kind: "idle" });
    expect(wire!.requests).toEqual([]);
  });

  it("keeps an owner's edit made while the listing ran", async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    await mcpWire(async (req, res) => {
      await gate;
      result(req, res, { tools: [{ name: "x" }] });
    });
    const c = remote(`${wire!.url}/mcp`);
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    const listing = kit.layer.refreshConnector(c.id, false);
    await until(() => wire!.requests.some((r) => r.json?.method === "tools/list"));
    kit.store.getState().updateConnector({ ...kit.record(c.id)!, approval: "never", name: "Renamed" });
    release();
    await listing;
    expect(kit.record(c.id)).toMatchObject({ approval: "never", name: "Renamed", tools: [expect.objectContaining({ name: "x" })] });
  });

  it("changes nothing of a company the window switched to meanwhile", async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    await mcpWire(async (req, res) => {
      await gate;
      result(req, res, { tools: [{ name: "x" }] });
    });
    const c = remote(`${wire!.url}/mcp`);
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    const listing = kit.layer.refreshConnector(c.id, false);
    await until(() => wire!.requests.some((r) => r.json?.method === "tools/list"));
    // Another company that happens to hold a connector with the same id.
    kit.store.setState({ companyId: "company-b", data: { ...emptyCompanyData(), connectors: [{ ...c, tools: [] }] } });
    kit.layer.setConnectorStatus(c.id, { kind: "idle" });
    release();
    await listing;
    expect(kit.record(c.id)!.tools).toEqual([]);
    expect(kit.record(c.id)!.lastRefreshed).toBeNull();
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "idle" });
  });
});

describe("calling tools", () => {
  it("returns a tool's error result as an error, and shows the connector as connected", async () => {
    await mcpWire((req, res) => result(req, res, { content: [{ type: "text", text: "no such page" }], isError: true }));
    const c = remote(`${wire!.url}/mcp`, { tools: [{ name: "read", description: "", inputSchema: {}, readOnly: true }] });
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    expect(await kit.layer.callConnectorTool(c.id, "read", { page: "x" })).toEqual({ text: "no such page", isError: true });
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "connected", tools: 1 });
    const call = wire!.requests.find((r) => r.json?.method === "tools/call")!;
    expect(call.json.params).toEqual({ name: "read", arguments: { page: "x" } });
    expect(call.headers["mcp-name"]).toBe("read");
  });

  it("sends empty arguments when none are given", async () => {
    await mcpWire((req, res) => result(req, res, { content: [] }));
    const c = remote(`${wire!.url}/mcp`);
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    expect(await kit.layer.callConnectorTool(c.id, "t", null)).toEqual({ text: "(the tool returned no content)", isError: false });
    expect(wire!.requests.find((r) => r.json?.method === "tools/call")!.json.params.arguments).toEqual({});
  });

  it("reports a failure to the employee and on the card, leaving lastError alone", async () => {
    await mcpWire((req, res) => void res.writeHead(503).end("maintenance"));
    const c = remote(`${wire!.url}/mcp`, { name: "Wiki", lastError: null });
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    expect(await kit.layer.callConnectorTool(c.id, "t", {})).toEqual({ text: "The Wiki connector failed: Server error (HTTP 503): maintenance", isError: true });
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "error", message: "Server error (HTTP 503): maintenance" });
    expect(kit.record(c.id)!.lastError).toBeNull();
  });

  it("answers for a connector that is gone", async () => {
    kit = await makeConnectorKit();
    expect(await kit.layer.callConnectorTool("gone", "t", {})).toEqual({ text: GONE_CONNECTOR_TEXT, isError: true });
  });

  it("keeps the connector's secrets out of failure texts", async () => {
    // A server that echoes the request's credentials back in its error page.
    await mcpWire((req, res) => void res.writeHead(500).end(`bad credentials: ${req.headers.authorization} / ${req.headers["x-api-key"]}`));
    const c = remote(`${wire!.url}/mcp`, {
      headers: { "X-Api-Key": "key-abcdef123456" },
      auth: {
        clientID: "c",
        registeredVia: "dcr",
        redirectURI: "",
        authorizationEndpoint: "",
        tokenEndpoint: "",
        resource: "",
        tokenAuthMethod: "none",
        accessToken: "access-token-987654321",
      },
    });
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    const call = await kit.layer.callConnectorTool(c.id, "t", {});
    await kit.layer.refreshConnector(c.id, false);
    for (const text of [call.text, kit.record(c.id)!.lastError!]) {
      expect(text).toContain("bad credentials");
      expect(text).not.toContain("access-token-987654321");
      expect(text).not.toContain("key-abcdef123456");
    }
  });

  it("keeps one session per connector until it is disconnected", async () => {
    await mcpWire((req, res) => result(req, res, { content: [{ type: "text", text: "ok" }] }));
    const c = remote(`${wire!.url}/mcp`, { headers: { "X-Team": "blue" } });
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    await kit.layer.callConnectorTool(c.id, "t", {});
    await kit.layer.callConnectorTool(c.id, "t", {});
    const inits = () => wire!.requests.filter((r) => r.json?.method === "initialize").length;
    expect(inits()).toBe(1);
    kit.layer.disconnectConnector(c.id);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "idle" });
    await kit.layer.callConnectorTool(c.id, "t", {});
    expect(inits()).toBe(2);
    expect(wire!.requests.every((r) => r.headers["x-team"] === "blue")).toBe(true);
  });
});

it.each<[ConnectorStatus, string]>([
  [{ kind: "idle" }, "Not connected yet"],
  [{ kind: "connecting" }, "Connecting…"],
  [{ kind: "connected", tools: 1 }, "Connected · 1 tool"],
  [{ kind: "connected", tools: 0 }, "Connected · 0 tools"],
  [{ kind: "needsSignIn" }, "Needs sign-in"],
  [{ kind: "signingIn" }, "Waiting for browser sign-in…"],
  [{ kind: "error", message: "boom" }, "Error: boom"],
])("status %j reads %s", (status, text) => {
  expect(connectorStatusText(status)).toBe(text);
});

it("keeps the sessions of two companies apart, so a token never reaches the other company's server", async () => {
  const answer = (req: WireRequest, res: ServerResponse) => {
    if (req.json?.method === "initialize") return json(res, 200, { jsonrpc: "2.0", id: req.json.id, result: {} }, { "Mcp-Session-Id": "s" });
    if (!("id" in req.json)) return void res.writeHead(202).end();
    result(req, res, { content: [{ type: "text", text: "ok" }] });
  };
  wire = await startWireServer(answer);
  const other = await startWireServer(answer);
  try {
    const auth = (accessToken: string) => ({ clientID: "c", registeredVia: "manual" as const, redirectURI: "", authorizationEndpoint: "", tokenEndpoint: "", resource: "", tokenAuthMethod: "none", accessToken });
    const c = remote(`${wire.url}/mcp`, { auth: auth("token-of-a") });
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    await kit.layer.callConnectorTool(c.id, "t", {});
    // The window now shows another company holding a connector with the same id.
    kit.store.setState({ companyId: "company-b", data: { ...emptyCompanyData(), connectors: [{ ...c, url: `${other.url}/mcp`, auth: auth("token-of-b") }] } });
    expect(await kit.layer.callConnectorTool(c.id, "t", {})).toEqual({ text: "ok", isError: false });
    expect(wire.requests.map((r) => r.headers.authorization)).not.toContain("Bearer token-of-b");
    expect(other.requests.map((r) => r.json?.method)).toEqual(["initialize", "notifications/initialized", "tools/call"]);
    expect(other.requests.every((r) => r.headers.authorization === "Bearer token-of-b")).toBe(true);
  } finally {
    await other.close();
  }
});

describe("wired into the store and the agent", () => {
  it("disconnects through the store's hook, for the store that asked", async () => {
    kit = await makeConnectorKit();
    const c = remote("https://x.example/mcp", { name: "Gone soon" });
    const other = remote("https://y.example/mcp");
    // A store with the connector layer's hooks, as a window's own store is.
    const store = createCompanyStore({ platform: kit.platform, hooks: connectorHooks });
    store.setState({ companyId: COMPANY_ID, data: { ...emptyCompanyData(), connectors: [c, other] } });
    const layer = connectorLayerFor(store);
    layer.setConnectorStatus(c.id, { kind: "connected", tools: 3 });
    layer.setConnectorStatus(other.id, { kind: "connected", tools: 1 });
    kit.layer.setConnectorStatus(c.id, { kind: "connected", tools: 3 });
    store.getState().removeConnector(c.id);
    expect(layer.getConnectorStatus(c.id)).toEqual({ kind: "idle" });
    expect(layer.getConnectorStatus(other.id)).toEqual({ kind: "connected", tools: 1 });
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "connected", tools: 3 });
    dropConnectorLayer(store);
  });

  it("offers the agent runtime's shape", () => {
    const store = createCompanyStore({ platform: () => { throw new Error("no platform in this test"); } });
    const runtime: ConnectorRuntime = connectorRuntimeFor(store);
    const c = { ...remote("https://x.example/mcp", { name: "Wiki" }), tools: [{ name: "Search", description: "", inputSchema: {}, readOnly: true }] };
    expect([...runtime.connectorToolMap({ id: "e" } as never, [c]).keys()]).toEqual(["mcp_wiki_search"]);
    expect(runtime.needsApproval(c, c.tools[0])).toBe(false);
    expect(runtime.canUseConnector({ ...c, allowedEmployeeIDs: [] }, "e")).toBe(false);
  });
});
