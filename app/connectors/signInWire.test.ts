// Sign-in cases that a well-behaved authorization server never produces,
// scripted at the wire level.
import { afterEach, describe, expect, it } from "vitest";

import { overrideBuildSettings } from "../buildSettings";
import { json, startWireServer, type WireRequest, type WireServer } from "../../tests/fixtures/mcp-http/wireServer";
import type { ConnectorAuth, ConnectorRecord } from "../store/model";
import { LOOPBACK_PORT } from "./oauth/signIn";
import { authFromTokenResponse } from "./oauth/tokens";
import { newConnector } from "./records";
import { makeConnectorKit, type ConnectorKit } from "./testing/connectorKit";

interface Script {
  /** Authorization-server metadata at /.well-known/oauth-authorization-server, given the origin; none → 404. */
  meta?: (origin: string) => Record<string, unknown>;
  register?: (req: WireRequest) => [number, unknown];
  /** The callback's query, from the authorization request's. */
  callback?: (query: URLSearchParams) => Record<string, string>;
  /** The token answer; null never answers. */
  token?: (form: URLSearchParams, req: WireRequest) => [number, unknown] | null;
}

let kit: ConnectorKit;
let wire: WireServer;
let site: WireServer | undefined;

afterEach(async () => {
  overrideBuildSettings(null);
  await kit?.close();
  await wire?.close();
  await site?.close();
  site = undefined;
});

const TOKEN = "at-wire-0123456789";

async function setUp(script: Script, over: Partial<ConnectorRecord> = {}, httpTimeoutMs?: number): Promise<ConnectorRecord> {
  wire = await startWireServer((req, res) => {
    const url = new URL(req.path, wire.url);
    if (url.pathname === "/mcp") {
      if (req.headers.authorization !== `Bearer ${TOKEN}`) return void res.writeHead(401, { "WWW-Authenticate": "Bearer" }).end();
      if (req.json?.method === "initialize") return json(res, 200, { jsonrpc: "2.0", id: req.json.id, result: {} });
      if (!("id" in req.json)) return void res.writeHead(202).end();
      return json(res, 200, { jsonrpc: "2.0", id: req.json.id, result: { tools: [{ name: "t" }] } });
    }
    if (url.pathname === "/.well-known/oauth-authorization-server" && script.meta) return json(res, 200, script.meta(wire.url));
    if (url.pathname === "/register" && script.register) return json(res, ...script.register(req));
    if (url.pathname.endsWith("/authorize")) {
      const q = url.searchParams;
      const back = new URL(q.get("redirect_uri")!);
      const params = script.callback ? script.callback(q) : { code: "the-code", state: q.get("state")! };
      for (const [k, v] of Object.entries(params)) back.searchParams.set(k, v);
      return void res.writeHead(302, { Location: back.toString() }).end();
    }
    if (url.pathname === "/token") {
      const answer = script.token ? script.token(new URLSearchParams(req.body), req) : [200, { access_token: TOKEN, refresh_token: "rt-1", expires_in: 3600 }];
      if (answer === null) return; // never answers
      return json(res, answer[0] as number, answer[1]);
    }
    res.writeHead(404).end();
  });
  const c: ConnectorRecord = { ...newConnector("Wire"), url: `${wire.url}/mcp`, ...over };
  kit = await makeConnectorKit({ data: { connectors: [c] }, env: { httpTimeoutMs } });
  await kit.oauth.mapFixedPort(LOOPBACK_PORT);
  return c;
}

const tokenRequests = () => wire.requests.filter((r) => r.path === "/token");
const registered: (req: WireRequest) => [number, unknown] = () => [201, { client_id: "dyn-1", client_secret: "dyn-secret-xyz" }];

describe("without any metadata", () => {
  it("registers at the origin's /register and sends the owner to its /authorize", async () => {
    const c = await setUp({ register: registered });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.lastError).toBeNull();
    expect(new URL(kit.browser.opened[0]).pathname).toBe("/authorize");
    const reg = wire.requests.find((r) => r.path === "/register")!;
    expect(reg.json).toEqual({
      client_name: "Ormex",
      client_uri: "https://ormex.zandoro.com",
      redirect_uris: [`http://localhost:${kit.oauth.listens[0].bound}/callback`],
      grant_types: ["authorization_code", "refresh_token"],
      response_types: ["code"],
      token_endpoint_auth_method: "none",
    });
    expect(kit.record(c.id)!.auth).toMatchObject({ clientID: "dyn-1", clientSecret: "dyn-secret-xyz", registeredVia: "dcr", tokenAuthMethod: "client_secret_post" });
    expect(kit.record(c.id)!.auth!.issuer).toBeUndefined();
    // A registration secret with the method none still travels in the form body.
    expect(new URLSearchParams(tokenRequests()[0].body).get("client_secret")).toBe("dyn-secret-xyz");
  });

  it("reports a refused registration and closes the listener", async () => {
    const c = await setUp({ register: () => [400, { error: "invalid_client_metadata" }] });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.lastError).toBe("The server refused to register Ormex as an app (HTTP 400). Enter an OAuth Client ID under Advanced instead.");
    expect(kit.oauth.openPorts()).toEqual([]);
    expect(kit.browser.opened).toEqual([]);
  });
});

describe("choosing the client", () => {
  it("asks for a client id when the server offers no way to register", async () => {
    const c = await setUp({ meta: (o) => ({ authorization_endpoint: `${o}/authorize`, token_endpoint: `${o}/token` }) });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.lastError).toBe(
      "This server doesn't let apps register automatically. Enter an OAuth Client ID under Advanced (redirect URL: http://localhost:33418/callback).",
    );
    expect(kit.oauth.listens).toEqual([]);
  });

  it("identifies itself by the product's metadata document when the server accepts it and it is published", async () => {
    site = await startWireServer((req, res) => json(res, 200, { client_id: `${site!.url}/oauth/client-metadata.json`, client_name: "Ormex" }));
    overrideBuildSettings({ productSiteURL: site.url });
    const c = await setUp({
      register: registered,
      meta: (o) => ({
        authorization_endpoint: `${o}/authorize`,
        token_endpoint: `${o}/token`,
        client_id_metadata_document_supported: true,
        registration_endpoint: `${o}/register`,
      }),
    });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.lastError).toBeNull();
    expect(kit.record(c.id)!.auth).toMatchObject({ clientID: `${site.url}/oauth/client-metadata.json`, registeredVia: "cimd" });
    expect(kit.record(c.id)!.auth!.clientSecret).toBeUndefined();
    expect(kit.oauth.listens[0]).toMatchObject({ allowFallback: false });
    expect(wire.requests.some((r) => r.path === "/register")).toBe(false);
  });

  it("says the metadata document is missing when the server only accepts that", async () => {
    site = await startWireServer((_q, res) => json(res, 200, { client_id: "https://elsewhere/doc.json" }));
    overrideBuildSettings({ productSiteURL: site.url });
    const c = await setUp({
      meta: (o) => ({ authorization_endpoint: `${o}/authorize`, token_endpoint: `${o}/token`, client_id_metadata_document_supported: true }),
    });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.lastError).toMatch(/^This server identifies apps by their website\. .*OAuth Client ID under Advanced/);
  });
});

it("opens no sign-in address that is not a web page", async () => {
  const c = await setUp({ meta: (o) => ({ authorization_endpoint: "javascript:alert(1)//", token_endpoint: `${o}/token`, registration_endpoint: `${o}/register` }), register: registered });
  await kit.layer.refreshConnector(c.id, true);
  expect(kit.record(c.id)!.lastError).toBe("The server's sign-in address isn't valid: javascript:alert(1)//");
  expect(kit.browser.opened).toEqual([]);
  expect(kit.oauth.openPorts()).toEqual([]);
});

describe("the callback", () => {
  it.each<[string, (q: URLSearchParams) => Record<string, string>, string]>([
    ["an error", (q) => ({ error: "access_denied", state: q.get("state")! }), "Sign-in was declined: access_denied"],
    ["no state", () => ({ code: "c" }), "Sign-in response didn't match (state). Please try again."],
    ["no code", (q) => ({ state: q.get("state")! }), "The server didn't return a sign-in code."],
  ])("with %s ends the sign-in", async (_name, callback, text) => {
    const c = await setUp({ register: registered, callback });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.lastError).toBe(text);
    expect(kit.record(c.id)!.auth).toBeNull();
    expect(tokenRequests()).toEqual([]);
  });

  it("rejects an issuer other than the known one", async () => {
    const c = await setUp({
      register: registered,
      callback: (q) => ({ code: "c", state: q.get("state")!, iss: "https://evil.example" }),
      meta: (o) => ({ issuer: `${o}/`, authorization_endpoint: `${o}/authorize`, token_endpoint: `${o}/token`, registration_endpoint: `${o}/register` }),
    });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.lastError).toBe("Sign-in came back from an unexpected server (https://evil.example).");
  });
});

describe("the token step", () => {
  it("sends a secret only in the Basic header under client_secret_basic", async () => {
    const c = await setUp(
      {
        meta: (o) => ({
          authorization_endpoint: `${o}/authorize?audience=api&client_id=old`,
          token_endpoint: `${o}/token`,
          token_endpoint_auth_methods_supported: ["client_secret_basic", "private_key_jwt"],
        }),
      },
      { oauthClientID: "my app", oauthClientSecret: "s:cret/é" },
    );
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.lastError).toBeNull();
    const token = tokenRequests()[0];
    const form = new URLSearchParams(token.body);
    expect(form.has("client_secret")).toBe(false);
    expect([...form.keys()]).toEqual(["grant_type", "code", "redirect_uri", "code_verifier", "client_id", "resource"]);
    expect(form.get("client_id")).toBe("my app");
    expect(token.headers.authorization).toBe(`Basic ${Buffer.from("my%20app:s%3Acret%2F%C3%A9").toString("base64")}`);
    expect(token.headers["content-type"]).toBe("application/x-www-form-urlencoded");
    expect(kit.record(c.id)!.auth!.tokenAuthMethod).toBe("client_secret_basic");

    // Parameters of the endpoint's own query stay; ours replace theirs.
    const opened = new URL(kit.browser.opened[0]);
    expect([...opened.searchParams.keys()]).toEqual(["audience", "client_id", "response_type", "redirect_uri", "code_challenge", "code_challenge_method", "state", "resource"]);
    expect(opened.searchParams.get("client_id")).toBe("my app");
    expect(opened.search).toContain("client_id=my+app");
  });

  it("reports a refused code with the server's reason, cut to 300 characters", async () => {
    const c = await setUp({ register: registered, token: () => [400, { error: "invalid_grant", error_description: "Code expired ".repeat(40) }] });
    await kit.layer.refreshConnector(c.id, true);
    const text = kit.record(c.id)!.lastError!;
    expect(text).toBe(`Sign-in failed at the token step (HTTP 400): ${"Code expired ".repeat(40).slice(0, 300)}`);
    expect(kit.record(c.id)!.auth).toBeNull();
  });

  it.each<[string, [number, unknown], string]>([
    ["an answer that is not JSON", [200, "<html>"], "Sign-in failed at the token step (HTTP 200): "],
    ["an error without description", [401, { error: "invalid_client" }], "Sign-in failed at the token step (HTTP 401): invalid_client"],
    ["a token that is not text", [200, { access_token: 5 }], "Sign-in failed at the token step (HTTP 200): "],
  ])("fails on %s", async (_name, answer, text) => {
    const c = await setUp({ register: registered, token: () => answer });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.lastError).toBe(text);
  });

  it("gives up on a token endpoint that never answers", async () => {
    const c = await setUp({ register: registered, token: () => null }, {}, 400);
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.lastError).toBe("The server didn't respond in time.");
    expect(kit.layer.getConnectorStatus(c.id).kind).toBe("error");
  });

  it("keeps the old refresh token when a refresh answer has none, and drops the old expiry", async () => {
    let n = 0;
    const c = await setUp({
      register: registered,
      token: (form) =>
        form.get("grant_type") === "refresh_token"
          ? [200, { access_token: TOKEN, scope: "narrower" }]
          : [200, { access_token: `stale-${++n}`, refresh_token: "rt-keep", expires_in: 3600, scope: "wide" }],
    });
    await kit.layer.refreshConnector(c.id, true);
    // the stale token gets a 401, the refresh fixes it
    expect(kit.record(c.id)!.lastError).toBeNull();
    const auth = kit.record(c.id)!.auth!;
    expect(auth).toMatchObject({ accessToken: TOKEN, refreshToken: "rt-keep", scope: "narrower" });
    expect(auth.expiresAt).toBeUndefined();
    const refresh = new URLSearchParams(tokenRequests()[1].body);
    expect([...refresh.entries()]).toEqual([
      ["grant_type", "refresh_token"],
      ["refresh_token", "rt-keep"],
      ["client_id", "dyn-1"],
      ["resource", `${wire.url}/mcp`],
      ["client_secret", "dyn-secret-xyz"],
    ]);
  });
});

it("computes the stored sign-in from a token answer", () => {
  const record = {
    clientID: "c",
    registeredVia: "dcr" as const,
    redirectURI: "http://localhost:1/callback",
    authorizationEndpoint: "a",
    tokenEndpoint: "t",
    resource: "r",
    tokenAuthMethod: "none",
    refreshToken: "old",
    expiresAt: "2020-01-01T00:00:00.000Z",
  };
  const now = new Date("2026-03-01T10:00:00.000Z");
  const auth: ConnectorAuth = authFromTokenResponse({ access_token: "new", expires_in: 90 }, record, now);
  expect(auth).toEqual({ ...record, accessToken: "new", expiresAt: "2026-03-01T10:01:30.000Z" });
  expect(authFromTokenResponse({ access_token: "n", expires_in: "90" }, record, now).expiresAt).toBeUndefined();
});

