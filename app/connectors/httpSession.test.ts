import type { ServerResponse } from "node:http";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { eventStream, json, startWireServer, type WireRequest, type WireServer } from "../../tests/fixtures/mcp-http/wireServer";
import { startEverythingServer } from "../../tests/fixtures/mcp-http/everythingServer";
import { startResumableServer } from "../../tests/fixtures/mcp-http/resumableServer";
import { McpHttpSession } from "./httpSession";
import { CLOSED_TEXT, MISMATCH_TEXT, McpError, STEP_UP_TEXT, TIMEOUT_TEXT, UNREADABLE_TEXT } from "./mcpError";
import { PROTOCOL_VERSION } from "./protocol";

const fetchFn = (input: string, init?: RequestInit) => fetch(input, init);

let wire: WireServer;
beforeEach(async () => {
  wire = await startWireServer();
});
afterEach(async () => {
  await wire.close();
});

function session(opts: { headers?: Record<string, string>; bearer?: string | null; timeoutMs?: number } = {}): McpHttpSession {
  return new McpHttpSession(`${wire.url}/mcp`, opts.headers ?? {}, opts.bearer ?? null, { fetch: fetchFn, timeoutMs: opts.timeoutMs });
}

/** A well-behaved server: answers initialize with a session id, 202 to notifications, and `answer` to the rest. */
function server(answer: (req: WireRequest, res: ServerResponse) => void, sessionId = "sess-1"): void {
  wire.handle((req, res) => {
    const m = req.json?.method;
    if (m === "initialize") return json(res, 200, { jsonrpc: "2.0", id: req.json.id, result: { protocolVersion: "2025-06-18" } }, { "Mcp-Session-Id": sessionId });
    if (req.json && !("id" in req.json)) return void res.writeHead(202).end();
    answer(req, res);
  });
}

const rpc = (req: WireRequest, res: ServerResponse, result: unknown) => json(res, 200, { jsonrpc: "2.0", id: req.json.id, result });

async function failure(p: Promise<unknown>): Promise<McpError> {
  try {
    await p;
  } catch (err) {
    expect(err).toBeInstanceOf(McpError);
    return err as McpError;
  }
  throw new Error("expected a failure");
}

describe("handshake and headers", () => {
  it("initializes once, then sends the session's headers", async () => {
    server((req, res) => rpc(req, res, { ok: req.json.method }));
    const s = session({ bearer: "tok-123" });
    expect(await s.request("tools/call", { name: "echo", arguments: {} }, "echo")).toEqual({ ok: "tools/call" });
    expect(await s.request("tools/list")).toEqual({ ok: "tools/list" });

    const [init, note, call, list] = wire.requests;
    expect(wire.requests).toHaveLength(4);
    expect(init.body.startsWith('{"jsonrpc":"2.0","method":"initialize","id":1,"params":')).toBe(true);
    expect(init.json.params).toEqual({ protocolVersion: PROTOCOL_VERSION, capabilities: {}, clientInfo: { name: "Ormex", version: expect.any(String) } });
    expect(init.headers).toMatchObject({ "content-type": "application/json", accept: "application/json, text/event-stream", "mcp-method": "initialize", authorization: "Bearer tok-123" });
    expect(init.headers["mcp-session-id"]).toBeUndefined();
    expect(init.headers["mcp-protocol-version"]).toBeUndefined();

    expect(note.body).toBe('{"jsonrpc":"2.0","method":"notifications/initialized"}');
    expect(note.headers).toMatchObject({ "mcp-session-id": "sess-1", "mcp-protocol-version": "2025-06-18" });

    expect(call.rawHeaderNames).toEqual(
      expect.arrayContaining(["Content-Type", "Accept", "Mcp-Method", "Mcp-Name", "MCP-Protocol-Version", "Mcp-Session-Id", "Authorization"]),
    );
    expect(call.headers).toMatchObject({ "mcp-method": "tools/call", "mcp-name": "echo", "mcp-session-id": "sess-1" });
    expect(call.body).toBe('{"jsonrpc":"2.0","method":"tools/call","id":2,"params":{"name":"echo","arguments":{}}}');
    expect(list.body).toBe('{"jsonrpc":"2.0","method":"tools/list","id":3}');
    expect(list.headers["mcp-name"]).toBeUndefined();
  });

  it("uses a server that does not know initialize, without a protocol version header", async () => {
    wire.handle((req, res) => {
      if (req.json?.method === "initialize") return json(res, 200, { jsonrpc: "2.0", id: req.json.id, error: { code: -32601, message: "Method not found" } });
      if (!("id" in req.json)) return void res.writeHead(202).end();
      rpc(req, res, { tools: [] });
    });
    const s = session();
    expect(await s.request("tools/list")).toEqual({ tools: [] });
    expect(wire.requests.map((r) => r.json.method)).toEqual(["initialize", "notifications/initialized", "tools/list"]);
    expect(wire.requests[2].headers["mcp-protocol-version"]).toBeUndefined();
    expect(s.initialized).toBe(true);
  });

  it("repeats a failed handshake at the next request", async () => {
    let fail = true;
    server((req, res) => rpc(req, res, {}));
    const wellBehaved = wire.requests;
    wire.handle((req, res) => {
      if (req.json?.method === "initialize" && fail) return json(res, 500, { boom: true });
      if (req.json?.method === "initialize") return json(res, 200, { jsonrpc: "2.0", id: req.json.id, result: {} });
      if (!("id" in req.json)) return void res.writeHead(202).end();
      rpc(req, res, { n: 1 });
    });
    const s = session();
    const err = await failure(s.request("tools/list"));
    expect([err.kind, err.code, err.message]).toEqual(["http", 500, 'Server error (HTTP 500): {"boom":true}']);
    expect(s.initialized).toBe(false);
    fail = false;
    expect(await s.request("tools/list")).toEqual({ n: 1 });
    expect(wellBehaved.map((r) => r.json.method)).toEqual(["initialize", "initialize", "notifications/initialized", "tools/list"]);
  });

  it("lets the connector's headers replace built-in ones, in any letter case", async () => {
    server((req, res) => rpc(req, res, {}));
    const s = session({ bearer: "tok", headers: { accept: "application/json", Authorization: "Token custom", "X-Team": "a" } });
    await s.request("tools/list");
    const last = wire.requests[wire.requests.length - 1];
    expect(last.headers).toMatchObject({ accept: "application/json", authorization: "Token custom", "x-team": "a" });
    expect(last.rawHeaderNames.filter((n) => n.toLowerCase() === "accept")).toEqual(["accept"]);
    expect(last.rawHeaderNames.filter((n) => n.toLowerCase() === "authorization")).toEqual(["Authorization"]);
  });

  it("shares one handshake between requests that start together", async () => {
    server((req, res) => rpc(req, res, { id: req.json.id }));
    const s = session();
    await Promise.all([s.request("a"), s.request("b"), s.request("c")]);
    expect(wire.requests.filter((r) => r.json.method === "initialize")).toHaveLength(1);
  });
});

describe("answers", () => {
  it.each<[string, (req: WireRequest, res: ServerResponse) => void, unknown]>([
    ["202 to a request", (_q, res) => void res.writeHead(202).end(), {}],
    ["id as decimal text", (req, res) => json(res, 200, { jsonrpc: "2.0", id: String(req.json.id), result: { t: 1 } }), { t: 1 }],
    [
      "batch: first entry without method and with the right id",
      (req, res) =>
        json(res, 200, [
          { jsonrpc: "2.0", method: "notifications/progress", params: {} },
          { jsonrpc: "2.0", id: req.json.id + 100, result: { wrong: true } },
          { jsonrpc: "2.0", id: 7, method: "ping" },
          { jsonrpc: "2.0", id: req.json.id, result: { right: true } },
          { jsonrpc: "2.0", id: req.json.id, result: { later: true } },
        ]),
      { right: true },
    ],
    ["answer without result", (req, res) => json(res, 200, { jsonrpc: "2.0", id: req.json.id }), {}],
  ])("%s", async (_name, answer, expected) => {
    server(answer);
    expect(await session().request("tools/list")).toEqual(expected);
  });

  it.each<[string, (req: WireRequest, res: ServerResponse) => void, string, number, string]>([
    ["error answer", (req, res) => json(res, 200, { jsonrpc: "2.0", id: req.json.id, error: { code: -32602, message: "Invalid params" } }), "rpc", -32602, "Server returned an error (-32602): Invalid params"],
    ["error answer without code or message", (req, res) => json(res, 200, { jsonrpc: "2.0", id: req.json.id, error: {} }), "rpc", -1, "Server returned an error (-1): Unknown error"],
    ["not JSON", (_q, res) => void res.writeHead(200, { "Content-Type": "application/json" }).end("<html>"), "transport", 0, UNREADABLE_TEXT],
    ["another request's answer", (req, res) => json(res, 200, { jsonrpc: "2.0", id: req.json.id + 1, result: {} }), "transport", 0, MISMATCH_TEXT],
    ["server error with a long body", (_q, res) => void res.writeHead(502).end("x".repeat(400)), "http", 502, `Server error (HTTP 502): ${"x".repeat(300)}`],
    ["server error without a body", (_q, res) => void res.writeHead(500).end(), "http", 500, "Server error (HTTP 500)"],
    ["404 without a session", (_q, res) => void res.writeHead(404).end("no such endpoint"), "http", 404, "Server error (HTTP 404): no such endpoint"],
  ])("%s", async (_name, answer, kind, code, message) => {
    wire.handle((req, res) => {
      if (req.json?.method === "initialize") return json(res, 200, { jsonrpc: "2.0", id: req.json.id, result: {} });
      if (!("id" in req.json)) return void res.writeHead(202).end();
      answer(req, res);
    });
    const err = await failure(session().request("tools/list"));
    expect([err.kind, err.code, err.message]).toEqual([kind, code, message]);
  });

  it("reports a 401 with its WWW-Authenticate value", async () => {
    wire.handle((_q, res) => void res.writeHead(401, { "WWW-Authenticate": 'Bearer resource_metadata="https://x/prm"' }).end());
    const err = await failure(session().request("tools/list"));
    expect([err.kind, err.code, err.message, err.wwwAuthenticate]).toEqual(["unauthorized", 401, "The server requires you to sign in.", 'Bearer resource_metadata="https://x/prm"']);
  });

  it.each([
    ['Bearer error="insufficient_scope", scope="files:write"', ["unauthorized", 403, STEP_UP_TEXT]],
    ['Bearer error="invalid_request", error_description="insufficient_scope"', ["http", 403, "Server error (HTTP 403): no"]],
    [null, ["http", 403, "Server error (HTTP 403): no"]],
  ])("reads a 403 with the challenge %s", async (challenge, expected) => {
    wire.handle((_q, res) => void res.writeHead(403, challenge === null ? {} : { "WWW-Authenticate": challenge }).end("no"));
    const err = await failure(session().request("tools/list"));
    expect([err.kind, err.code, err.message]).toEqual(expected);
    if (err.kind === "unauthorized") expect(err.wwwAuthenticate).toBe(challenge);
  });

  it("keeps a session id sent with an error answer", async () => {
    let first = true;
    wire.handle((req, res) => {
      if (req.json?.method === "initialize") return json(res, 200, { jsonrpc: "2.0", id: req.json.id, result: {} });
      if (!("id" in req.json)) return void res.writeHead(202).end();
      if (first) {
        first = false;
        return void res.writeHead(500, { "Mcp-Session-Id": "from-error" }).end();
      }
      rpc(req, res, {});
    });
    const s = session();
    await failure(s.request("tools/list"));
    await s.request("tools/list");
    expect(wire.requests[wire.requests.length - 1].headers["mcp-session-id"]).toBe("from-error");
  });

  it("cannot reach a closed port", async () => {
    const s = new McpHttpSession("http://127.0.0.1:1/mcp", {}, null, { fetch: fetchFn });
    const err = await failure(s.request("tools/list"));
    expect(err.kind).toBe("transport");
    expect(err.message).toMatch(/^Couldn't reach the server: .+/);
  });
});

describe("lost sessions", () => {
  it("opens a new session after a 404 and resends once with a new id", async () => {
    let n = 0;
    let drop = false;
    wire.handle((req, res) => {
      if (req.json?.method === "initialize") return json(res, 200, { jsonrpc: "2.0", id: req.json.id, result: { protocolVersion: "2025-11-25" } }, { "Mcp-Session-Id": `s${++n}` });
      if (!("id" in req.json)) return void res.writeHead(202).end();
      if (drop && req.headers["mcp-session-id"] === "s1") return void res.writeHead(404).end();
      rpc(req, res, { id: req.json.id });
    });
    const s = session();
    expect(await s.request("tools/list")).toEqual({ id: 2 });
    drop = true;
    expect(await s.request("tools/list")).toEqual({ id: 5 });
    expect(wire.requests.map((r) => [r.json.method, r.json.id, r.headers["mcp-session-id"]])).toEqual([
      ["initialize", 1, undefined],
      ["notifications/initialized", undefined, "s1"],
      ["tools/list", 2, "s1"],
      ["tools/list", 3, "s1"],
      ["initialize", 4, undefined],
      ["notifications/initialized", undefined, "s2"],
      ["tools/list", 5, "s2"],
    ]);
    // the re-initialize still carries the old session's protocol version
    expect(wire.requests[4].headers["mcp-protocol-version"]).toBe("2025-11-25");
  });

  it("fails when the resent request is lost too", async () => {
    let n = 0;
    wire.handle((req, res) => {
      if (req.json?.method === "initialize") return json(res, 200, { jsonrpc: "2.0", id: req.json.id, result: {} }, { "Mcp-Session-Id": `s${++n}` });
      if (!("id" in req.json)) return void res.writeHead(202).end();
      res.writeHead(404).end("gone");
    });
    const err = await failure(session().request("tools/list"));
    expect([err.kind, err.code, err.message]).toEqual(["http", 404, "Server error (HTTP 404): gone"]);
    expect(wire.requests.filter((r) => r.json.method === "tools/list")).toHaveLength(2);
  });
});

describe("event streams", () => {
  function streaming(write: (req: WireRequest, send: (text: string) => void, res: ServerResponse) => void): void {
    server((req, res) => write(req, eventStream(res), res));
  }

  it("skips a progress notification and returns the answer", async () => {
    streaming((req, send, res) => {
      send(`event: message\ndata: {"jsonrpc":"2.0","method":"notifications/progress","params":{"progress":1}}\n\n`);
      send(`id: 2\r\ndata: {"jsonrpc":"2.0","id":${req.json.id},"result":{"done":true}}\r\n\r\n`);
      res.end();
    });
    expect(await session().request("tools/call", { name: "slow" })).toEqual({ done: true });
  });

  it("joins an answer spread over three data lines", async () => {
    streaming((req, send, res) => {
      send(`data: {"jsonrpc":"2.0",\ndata: "id":${req.json.id},\ndata:"result":{"joined":"a\\nb"}}\n\n`);
      res.end();
    });
    expect(await session().request("x")).toEqual({ joined: "a\nb" });
  });

  it("decodes a character split between chunks", async () => {
    streaming((req, send, res) => {
      const bytes = Buffer.from(`data: {"jsonrpc":"2.0","id":${req.json.id},"result":{"t":"€"}}\n\n`);
      const cut = bytes.indexOf(0xe2) + 1;
      res.write(bytes.subarray(0, cut));
      setTimeout(() => {
        res.write(bytes.subarray(cut));
        res.end();
      }, 20);
    });
    expect(await session().request("x")).toEqual({ t: "€" });
  });

  it("stops reading as soon as the answer is found, though the stream stays open", async () => {
    let open: ServerResponse | undefined;
    streaming((req, send, res) => {
      open = res;
      send(`data: {"jsonrpc":"2.0","id":${req.json.id},"result":{"early":true}}\n\n`);
    });
    expect(await session({ timeoutMs: 60_000 }).request("x")).toEqual({ early: true });
    open?.end();
  });

  it("does not let an event that never parses swallow the answer after it", async () => {
    streaming((req, send, res) => {
      send("data: ping\n\n");
      send(`data: {"jsonrpc":"2.0","id":${req.json.id},"result":{"after":true}}\n\n`);
      res.end();
    });
    expect(await session().request("x")).toEqual({ after: true });
  });

  it.each([
    ["no answer at all", (id: number) => `data: {"jsonrpc":"2.0","method":"notifications/message"}\n\n`],
    ["an unfinished last line", (id: number) => `data: {"jsonrpc":"2.0","id":${id},"result":{}}`],
  ])("fails when the stream ends with %s", async (_name, text) => {
    streaming((req, send, res) => {
      send(text(req.json.id));
      res.end();
    });
    const err = await failure(session().request("x"));
    expect([err.kind, err.message]).toEqual(["transport", CLOSED_TEXT]);
  });

  describe("a stream that closes before its answer", () => {
    /** POSTs answer with a priming event and close; GETs replay from Last-Event-ID per `resumed`. */
    function priming(
      prime: string,
      resumed: (lastEventId: string, send: (text: string) => void, res: ServerResponse, requestId: number) => void,
    ): void {
      let requestId = 0;
      wire.handle((req, res) => {
        if (req.method === "GET") {
          let send: ((text: string) => void) | undefined;
          return resumed(req.headers["last-event-id"] ?? "", (text) => (send ??= eventStream(res))(text), res, requestId);
        }
        const m = req.json?.method;
        if (m === "initialize") return json(res, 200, { jsonrpc: "2.0", id: req.json.id, result: { protocolVersion: PROTOCOL_VERSION } }, { "Mcp-Session-Id": "s-9" });
        if (!("id" in req.json)) return void res.writeHead(202).end();
        requestId = req.json.id;
        eventStream(res)(prime);
        res.end();
      });
    }

    it("resumes with a GET from the last event id after the server's retry time", async () => {
      priming("id: ev-1\nretry: 20\ndata:\n\n", (last, send, res, requestId) => {
        send(`id: ${last}-next\ndata: {"jsonrpc":"2.0","id":${requestId},"result":{"resumed":"${last}"}}\n\n`);
        res.end();
      });
      expect(await session().request("tools/call", { name: "slow" }, "slow")).toEqual({ resumed: "ev-1" });
      const get = wire.requests.find((r) => r.method === "GET");
      expect(get?.path).toBe("/mcp");
      expect(get?.headers).toMatchObject({ accept: "text/event-stream", "last-event-id": "ev-1", "mcp-session-id": "s-9", "mcp-protocol-version": PROTOCOL_VERSION });
      expect(get?.headers["mcp-method"]).toBeUndefined();
    });

    it("resumes again from the newer id when a resumed stream closes early too", async () => {
      priming("id: a\nretry: 0\n\n", (last, send, res, requestId) => {
        if (last === "a") send("id: b\n\n");
        else send(`data: {"jsonrpc":"2.0","id":${requestId},"result":{"from":"${last}"}}\n\n`);
        res.end();
      });
      expect(await session().request("x")).toEqual({ from: "b" });
      expect(wire.requests.filter((r) => r.method === "GET").map((r) => r.headers["last-event-id"])).toEqual(["a", "b"]);
    });

    it.each([
      ["no event id was seen", "retry: 0\ndata:\n\n", undefined, 0],
      ["the last event id was emptied", "id: 1\nid:\nretry: 0\n\n", undefined, 0],
      ["the server cannot resume", "id: 1\nretry: 0\n\n", 405, 1],
      ["every resume closes early as well", "id: 1\nretry: 0\n\n", 200, 5],
    ])("fails as closed when %s", async (_name, prime, getStatus, gets) => {
      priming(prime, (_last, send, res) => {
        if (getStatus !== 200) return void res.writeHead(getStatus ?? 500).end();
        send("id: 1\n\n");
        res.end();
      });
      const err = await failure(session().request("x"));
      expect([err.kind, err.message]).toEqual(["transport", CLOSED_TEXT]);
      expect(wire.requests.filter((r) => r.method === "GET")).toHaveLength(gets);
    });

    it("stops resuming when the request's time limit runs out", async () => {
      priming("id: 1\nretry: 60000\n\n", (_last, _send, res) => void res.end());
      const err = await failure(session({ timeoutMs: 300 }).request("x"));
      expect([err.kind, err.message]).toEqual(["timeout", TIMEOUT_TEXT]);
      expect(wire.requests.filter((r) => r.method === "GET")).toHaveLength(0);
    });
  });

  it("answers the server's own requests at once, and the call goes on", async () => {
    let call: { id: number; send: (text: string) => void; res: ServerResponse } | undefined;
    const answers: WireRequest[] = [];
    server((req, res) => {
      if (req.json.method === undefined) {
        // The client's answer to one of our requests.
        answers.push(req);
        res.writeHead(202).end();
        if (answers.length === 3 && call) {
          call.send(`data: {"jsonrpc":"2.0","id":${call.id},"result":{"went":"on"}}\n\n`);
          call.res.end();
        }
        return;
      }
      const send = eventStream(res);
      call = { id: req.json.id, send, res };
      send(`data: {"jsonrpc":"2.0","id":"e-1","method":"elicitation/create","params":{"message":"Sure?"}}\n\n`);
      send(`data: [{"jsonrpc":"2.0","id":7,"method":"sampling/createMessage","params":{}},{"jsonrpc":"2.0","method":"notifications/progress"}]\n\n`);
      send(`data: {"jsonrpc":"2.0","id":8,"method":"ping"}\n\n`);
    });
    expect(await session({ bearer: "tok" }).request("tools/call", { name: "ask" }, "ask")).toEqual({ went: "on" });
    const byId = new Map(answers.map((a) => [a.json.id, a]));
    expect(byId.get("e-1")?.body).toBe('{"jsonrpc":"2.0","id":"e-1","error":{"code":-32601,"message":"Method not found"}}');
    expect(byId.get(7)?.json).toEqual({ jsonrpc: "2.0", id: 7, error: { code: -32601, message: "Method not found" } });
    expect(byId.get(8)?.json).toEqual({ jsonrpc: "2.0", id: 8, result: {} });
    for (const a of answers) {
      expect(a.headers).toMatchObject({ "content-type": "application/json", "mcp-session-id": "sess-1", authorization: "Bearer tok" });
      expect(a.headers["mcp-method"]).toBeUndefined();
    }
  });

  it("raises an error answer found in the stream", async () => {
    streaming((req, send) => send(`data: {"jsonrpc":"2.0","id":${req.json.id},"error":{"code":-32000,"message":"Tool blew up"}}\n\n`));
    const err = await failure(session().request("x"));
    expect([err.kind, err.code, err.message]).toEqual(["rpc", -32000, "Server returned an error (-32000): Tool blew up"]);
  });
});

describe("time limit", () => {
  it("gives up on a server that never answers", async () => {
    let hung: ServerResponse | undefined;
    server((_q, res) => {
      hung = res;
    });
    const err = await failure(session({ timeoutMs: 300 }).request("x"));
    expect([err.kind, err.message]).toEqual(["timeout", TIMEOUT_TEXT]);
    hung?.end();
  });

  it("gives up on a stream that stalls before the answer", async () => {
    server((req, res) => eventStream(res)(`: keep-alive\n\n`));
    const err = await failure(session({ timeoutMs: 300 }).request("x"));
    expect([err.kind, err.message]).toEqual(["timeout", TIMEOUT_TEXT]);
  });
});

it("gets the answer of the SDK's resumable server, which closes the stream before it answers", async () => {
  const resumable = await startResumableServer();
  try {
    const s = new McpHttpSession(resumable.url, {}, null, { fetch: fetchFn });
    const result = await s.request("tools/call", { name: "detach", arguments: {} }, "detach");
    expect(result.content).toEqual([{ type: "text", text: "answered after the stream closed" }]);
    const resumes = resumable.requests.filter((r) => r.method === "GET");
    expect(resumes.length).toBeGreaterThan(0);
    expect(resumes.every((r) => r.lastEventId !== undefined && r.lastEventId !== "")).toBe(true);
  } finally {
    await resumable.close();
  }
});

describe("against the reference server", () => {
  it("lists and calls tools, and recovers when the server forgets the session", async () => {
    const everything = await startEverythingServer();
    try {
      const s = new McpHttpSession(everything.url, {}, null, { fetch: fetchFn });
      const list = await s.request("tools/list");
      const names = (list.tools as { name: string }[]).map((t) => t.name);
      expect(names).toEqual(expect.arrayContaining(["echo", "get-sum"]));
      expect(s.protocolVersion).toBe(PROTOCOL_VERSION);
      expect(s.sessionId).toBeTruthy();

      const echo = await s.request("tools/call", { name: "echo", arguments: { message: "hi" } }, "echo");
      expect(echo.content).toEqual([{ type: "text", text: "Echo: hi" }]);

      const before = s.sessionId;
      await everything.dropSessions();
      const sum = await s.request("tools/call", { name: "get-sum", arguments: { a: 2, b: 3 } }, "get-sum");
      expect(JSON.stringify(sum.content)).toContain("5");
      expect(s.sessionId).not.toBe(before);
    } finally {
      await everything.close();
    }
  });
});
