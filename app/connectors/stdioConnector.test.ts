import { resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";

import type { ConnectorRecord } from "../store/model";
import { newConnector } from "./records";
import { EMPTY_COMMAND_TEXT, StdioConnections, hostFailure, stdioKey } from "./stdioTransport";
import { COMPANY_ID, makeConnectorKit, until, type ConnectorKit } from "./testing/connectorKit";

const EVERYTHING = resolve("node_modules/.bin/mcp-server-everything");

/** A local server written inline: newline JSON-RPC on its standard streams. */
function scripted(body: string): Pick<ConnectorRecord, "command" | "args"> {
  const script = `
    const rl = require("node:readline").createInterface({ input: process.stdin });
    const send = (m) => process.stdout.write(JSON.stringify(m) + "\\n");
    rl.on("line", (line) => { const m = JSON.parse(line); if (!("id" in m)) return; ${body} });`;
  return { command: process.execPath, args: ["-e", script] };
}

/** A quick local server with one tool, echo, for tests about starting and stopping. */
const echoServer = () =>
  scripted(`
    if (m.method === "initialize") send({ jsonrpc: "2.0", id: m.id, result: { protocolVersion: "2025-11-25" } });
    else if (m.method === "tools/list") send({ jsonrpc: "2.0", id: m.id, result: { tools: [{ name: "echo" }] } });
    else send({ jsonrpc: "2.0", id: m.id, result: { content: [{ type: "text", text: "Echo: " + m.params.arguments.message }] } });`);

function local(over: Partial<ConnectorRecord> = {}): ConnectorRecord {
  return { ...newConnector("Everything"), transport: "stdio", command: `  ${EVERYTHING}  `, ...over };
}

let kit: ConnectorKit;
afterEach(async () => {
  await kit?.close();
});

describe("local servers", () => {
  it("starts the server on first use: initialize, the notice, then the request", async () => {
    const c = local({ env: { ORMEX_TEST: "1" } });
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    await kit.layer.refreshConnector(c.id, false);

    const key = stdioKey(COMPANY_ID, c.id);
    expect(kit.stdio.starts).toEqual([
      { key, command: EVERYTHING, args: [], env: { ORMEX_TEST: "1" }, cwd: `${kit.host.folders.appData}/Ormex Workspaces/${COMPANY_ID}` },
    ]);
    expect(kit.stdio.requests.map((r) => [r.method, r.timeoutSecs])).toEqual([
      ["initialize", 180],
      ["tools/list", 120],
    ]);
    expect(kit.stdio.notifications).toEqual([{ key, method: "notifications/initialized" }]);
    const written = kit.stdio.writtenTo(key);
    expect(written[0]).toMatch(/^\{"id":1,"jsonrpc":"2.0","method":"initialize","params":\{"capabilities":\{\},"clientInfo":\{"name":"Ormex","version":"[^"]+"\},"protocolVersion":"2025-11-25"\}\}$/);

    const record = kit.record(c.id)!;
    expect(record.tools.map((t) => t.name)).toEqual(expect.arrayContaining(["echo", "get-sum"]));
    expect(record.lastError).toBeNull();
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "connected", tools: record.tools.length });

    const result = await kit.layer.callConnectorTool(c.id, "echo", { message: "hello" });
    expect(result).toEqual({ text: "Echo: hello", isError: false });
    expect(kit.stdio.starts).toHaveLength(1);
  });

  it("starts a server again after its process died", async () => {
    const c = local();
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    const key = stdioKey(COMPANY_ID, c.id);
    expect((await kit.layer.callConnectorTool(c.id, "echo", { message: "1" })).text).toBe("Echo: 1");
    process.kill(-kit.stdio.pidOf(key)!, "SIGKILL");
    await until(async () => !(await kit.platform.invoke<boolean>("mcp_stdio_running", { key })));
    expect(await kit.layer.callConnectorTool(c.id, "echo", { message: "2" })).toEqual({ text: "Echo: 2", isError: false });
    expect(kit.stdio.starts).toHaveLength(2);
  });

  it.each(["", "   "])("asks for the command when it is %j, starting nothing", async (command) => {
    const c = local({ command });
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.stdio.starts).toEqual([]);
    expect(kit.record(c.id)!.lastError).toBe(EMPTY_COMMAND_TEXT);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "error", message: EMPTY_COMMAND_TEXT });
  });

  it("names a program that cannot be started", async () => {
    const c = local({ command: "no-such-mcp-program-ormex" });
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    const result = await kit.layer.callConnectorTool(c.id, "x", {});
    expect(result.isError).toBe(true);
    expect(result.text).toMatch(/^The Everything connector failed: Couldn't start "no-such-mcp-program-ormex": .*Check that it is installed\.$/);
  });

  it("uses a server that does not know initialize", async () => {
    const c = local(
      scripted(`
        if (m.method === "initialize") send({ jsonrpc: "2.0", id: m.id, error: { code: -32601, message: "Method not found" } });
        else send({ jsonrpc: "2.0", id: m.id, result: { tools: [{ name: "only" }] } });`),
    );
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    await kit.layer.refreshConnector(c.id, false);
    expect(kit.record(c.id)!.tools.map((t) => t.name)).toEqual(["only"]);
    expect(kit.stdio.notifications).toHaveLength(1);
  });

  it("turns an error answer into the rpc text", async () => {
    const c = local(
      scripted(`
        if (m.method === "initialize") send({ jsonrpc: "2.0", id: m.id, result: {} });
        else send({ jsonrpc: "2.0", id: m.id, error: { code: -32602, message: "Invalid params" } });`),
    );
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    expect(await kit.layer.callConnectorTool(c.id, "x", {})).toEqual({
      text: "The Everything connector failed: Server returned an error (-32602): Invalid params",
      isError: true,
    });
  });

  it("keeps the server's secrets out of its stopped message", async () => {
    const c = local({
      ...scripted(`
        if (m.method === "initialize") send({ jsonrpc: "2.0", id: m.id, result: {} });
        else { process.stderr.write("auth failed for key " + process.env.SERVICE_API_KEY + "\\n"); process.exit(3); }`),
      env: { SERVICE_API_KEY: "sk-live-0123456789" },
    });
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    await kit.layer.refreshConnector(c.id, false);
    const lastError = kit.record(c.id)!.lastError!;
    expect(lastError).toMatch(/^The local server stopped: auth failed for key /);
    expect(lastError).not.toContain("sk-live-0123456789");
  });

  it("keeps servers of two companies apart, and restarts one this window did not start", async () => {
    const c = local(echoServer());
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    const other = kit.window({ connectors: [c] }, "company-b");
    await kit.layer.callConnectorTool(c.id, "echo", { message: "a" });
    await other.layer.callConnectorTool(c.id, "echo", { message: "b" });
    expect(kit.stdio.starts.map((s) => s.key)).toEqual([stdioKey(COMPANY_ID, c.id), stdioKey("company-b", c.id)]);
    expect(kit.stdio.starts[1].cwd).toMatch(/Ormex Workspaces\/company-b$/);

    // A second window of the same company did not start the running server: it starts it afresh.
    const same = kit.window({ connectors: [c] });
    await same.layer.callConnectorTool(c.id, "echo", { message: "c" });
    expect(kit.stdio.starts.map((s) => s.key)).toEqual([stdioKey(COMPANY_ID, c.id), stdioKey("company-b", c.id), stdioKey(COMPANY_ID, c.id)]);
  });

  it("shares one start between requests that arrive together", async () => {
    const c = local(echoServer());
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    const results = await Promise.all([1, 2, 3].map((n) => kit.layer.callConnectorTool(c.id, "echo", { message: String(n) })));
    expect(results.map((r) => r.text)).toEqual(["Echo: 1", "Echo: 2", "Echo: 3"]);
    expect(kit.stdio.starts).toHaveLength(1);
  });

  it("stops the server on disconnect and on removal", async () => {
    const c = local(echoServer());
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    const key = stdioKey(COMPANY_ID, c.id);
    await kit.layer.callConnectorTool(c.id, "echo", { message: "x" });
    kit.layer.disconnectConnector(c.id);
    expect(kit.stdio.servers.has(key)).toBe(false);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "idle" });

    await kit.layer.callConnectorTool(c.id, "echo", { message: "y" });
    expect(kit.stdio.starts).toHaveLength(2);
    kit.store.getState().removeConnector(c.id);
    expect(kit.stdio.servers.has(key)).toBe(false);
    expect(kit.activity()).toContain("Removed the Everything connector");
  });
});

describe("a local server that stops being useful", () => {
  /** Echoes, except for "bad" (writes bytes that aren't UTF-8) and "hang" (never answers). */
  const moody = () =>
    scripted(`
      if (m.method === "initialize") return send({ jsonrpc: "2.0", id: m.id, result: {} });
      const said = m.params?.arguments?.message;
      if (said === "bad") return process.stdout.write(Buffer.from("7bff7d0a", "hex"));
      if (said === "hang") return;
      send({ jsonrpc: "2.0", id: m.id, result: { content: [{ type: "text", text: "Echo: " + said }] } });`);

  const gone = (pid: number) => {
    try {
      process.kill(pid, 0);
      return false;
    } catch {
      return true;
    }
  };

  it.each<[string, number, string]>([
    ["bad", 120, "The local server stopped: it wrote output that isn't UTF-8."],
    ["hang", 1, "The local server didn't respond in time."],
  ])("is ended after %j, and the next request starts a fresh one", async (message, limitSecs, text) => {
    const c = local(moody());
    kit = await makeConnectorKit({ data: { connectors: [c] } });
    const stdio = new StdioConnections({ invoke: (cmd, args) => kit.platform.invoke(cmd, args), workingFolder: async () => kit.host.folders.appData });
    const key = stdioKey(COMPANY_ID, c.id);
    const call = (said: string, secs = 120) => stdio.request(c, COMPANY_ID, "tools/call", { name: "echo", arguments: { message: said } }, secs);

    await call("first");
    const pid = kit.stdio.pidOf(key)!;
    await expect(call(message, limitSecs)).rejects.toThrow(text);
    await until(async () => (await kit.platform.invoke("mcp_stdio_running", { key })) === false);
    await until(() => gone(pid));
    expect(await call("again")).toEqual({ content: [{ type: "text", text: "Echo: again" }] });
    expect(kit.stdio.starts).toHaveLength(2);
  });
});

it.each<[string, string, number, string]>([
  ["rpc:-32602:Invalid params", "rpc", -32602, "Server returned an error (-32602): Invalid params"],
  ["rpc:42:a: b\nsecond line", "rpc", 42, "Server returned an error (42): a: b\nsecond line"],
  ["The local server didn't respond in time.", "timeout", 0, "The local server didn't respond in time."],
  ["The local server isn't running.", "transport", 0, "The local server isn't running."],
  ["rpc:x:nope", "transport", 0, "rpc:x:nope"],
])("host failure %j", (text, kind, code, message) => {
  const err = hostFailure(new Error(text));
  expect([err.kind, err.code, err.message]).toEqual([kind, code, message]);
});
