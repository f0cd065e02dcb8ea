// The browser sign-in end to end: the SDK's own authorization server and
// bearer check, the loopback listener on a real socket, a browser that
// follows the redirects.
import { createServer, type Server } from "node:net";
import { afterEach, describe, expect, it } from "vitest";

import { startOAuthMcpServer, type OAuthMcpOptions, type OAuthMcpServer } from "../../tests/fixtures/mcp-http/oauthMcpServer";
import type { ConnectorRecord } from "../store/model";
import { STEP_UP_TEXT } from "./mcpError";
import { LOOPBACK_PORT } from "./oauth/signIn";
import { newConnector } from "./records";
import { connectorStatusText } from "./statusStore";
import { makeConnectorKit, until, type ConnectorKit } from "./testing/connectorKit";

let kit: ConnectorKit;
let server: OAuthMcpServer;
let blocker: Server | undefined;

afterEach(async () => {
  blocker?.close();
  blocker = undefined;
  await kit?.close();
  await server?.close();
});

async function setUp(options: OAuthMcpOptions = {}, over: Partial<ConnectorRecord> = {}): Promise<ConnectorRecord> {
  server = await startOAuthMcpServer(options);
  const c: ConnectorRecord = { ...newConnector("Notes"), url: server.url, ...over };
  kit = await makeConnectorKit({ data: { connectors: [c] } });
  await kit.oauth.mapFixedPort(LOOPBACK_PORT);
  return c;
}

function block(port: number): Promise<void> {
  return new Promise((resolve) => {
    blocker = createServer().listen(port, "127.0.0.1", () => resolve());
  });
}

describe("sign-in with dynamic registration", () => {
  it("registers, signs in through the browser, stores the tokens and lists the tools", async () => {
    const c = await setUp();
    await kit.layer.refreshConnector(c.id, true);

    const record = kit.record(c.id)!;
    expect(kit.browser.errors).toEqual([]);
    expect(record.lastError).toBeNull();
    expect(record.tools.map((t) => [t.name, t.readOnly])).toEqual([
      ["whoami", true],
      ["add_note", false],
    ]);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "connected", tools: 2 });

    const port = kit.oauth.listens[0].bound;
    expect(kit.oauth.listens[0]).toMatchObject({ port: LOOPBACK_PORT, allowFallback: true });
    expect(server.registrations).toHaveLength(1);
    expect(server.registrations[0]).toMatchObject({
      client_name: "Ormex",
      redirect_uris: [`http://localhost:${port}/callback`],
      grant_types: ["authorization_code", "refresh_token"],
      response_types: ["code"],
      token_endpoint_auth_method: "none",
    });
    const auth = record.auth!;
    expect(Object.keys(auth)).toEqual([
      "clientID", "registeredVia", "redirectURI", "authorizationEndpoint", "tokenEndpoint", "issuer", "resource", "scope", "tokenAuthMethod", "accessToken", "refreshToken", "expiresAt",
    ]);
    expect(auth).toMatchObject({
      clientID: server.registrations[0].client_id,
      registeredVia: "dcr",
      redirectURI: `http://localhost:${port}/callback`,
      authorizationEndpoint: `${server.origin}/authorize`,
      tokenEndpoint: `${server.origin}/token`,
      issuer: `${server.origin}/`,
      resource: server.url,
      scope: "mcp:tools",
      tokenAuthMethod: "client_secret_post",
    });

    // The authorization request, its parameters in order.
    const authURL = new URL(kit.browser.opened[0]);
    expect([...authURL.searchParams.keys()]).toEqual([
      "response_type", "client_id", "redirect_uri", "code_challenge", "code_challenge_method", "state", "resource", "scope",
    ]);
    expect(authURL.searchParams.get("state")).toMatch(/^[A-Za-z0-9_-]{22}$/);
    // The token request: grant fields, then client id and resource; no secret for a public client.
    expect(Object.keys(server.tokenRequests[0].form)).toEqual(["grant_type", "code", "redirect_uri", "code_verifier", "client_id", "resource"]);
    expect(server.tokenRequests[0].form.code_verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);

    expect(kit.activity()).toContain("Signed in to the Notes connector");
    expect(kit.oauth.openPorts()).toEqual([]);
    // The new token reaches the server.
    expect((await kit.layer.callConnectorTool(c.id, "whoami", {})).text).toBe(`client ${auth.clientID}`);
  });

  it("reuses its registration at the next sign-in on the same port", async () => {
    const c = await setUp();
    await kit.layer.refreshConnector(c.id, true);
    const first = kit.record(c.id)!.auth!;
    server.revokeAccessTokens();
    kit.store.getState().updateConnector({ ...kit.record(c.id)!, auth: { ...first, refreshToken: undefined } });
    await kit.layer.refreshConnector(c.id, true);
    expect(server.registrations).toHaveLength(1);
    expect(kit.record(c.id)!.auth!.clientID).toBe(first.clientID);
    expect(kit.record(c.id)!.auth!.accessToken).not.toBe(first.accessToken);
  });

  it("takes another free port when the fixed one is busy", async () => {
    const c = await setUp();
    await block(kit.oauth.portMap.get(LOOPBACK_PORT)!);
    await kit.layer.refreshConnector(c.id, true);
    const { bound } = kit.oauth.listens[0];
    expect(bound).not.toBe(kit.oauth.portMap.get(LOOPBACK_PORT));
    expect(kit.record(c.id)!.auth!.redirectURI).toBe(`http://localhost:${bound}/callback`);
  });
});

describe("sign-in where the metadata is only at the server's root", () => {
  it("takes the root document that names the origin, and signs in at its authorization server", async () => {
    const c = await setUp({ metadataAtRoot: true });
    await kit.layer.refreshConnector(c.id, true);
    const record = kit.record(c.id)!;
    expect(record.lastError).toBeNull();
    expect(record.auth).toMatchObject({
      registeredVia: "dcr",
      authorizationEndpoint: `${server.authOrigin}/authorize`,
      tokenEndpoint: `${server.authOrigin}/token`,
      resource: server.url,
      scope: "mcp:tools",
    });
    expect(server.registrations).toHaveLength(1);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "connected", tools: 2 });
  });
});

describe("sign-in with a client id entered by hand", () => {
  const clients = [
    {
      client_id: "owner-app",
      client_secret: "owner-secret-123",
      redirect_uris: ["http://localhost:1/callback"],
      token_endpoint_auth_method: "client_secret_post",
    },
  ];

  it("wins over registration and sends its secret in the form", async () => {
    const c = await setUp({ clients }, { oauthClientID: "  owner-app ", oauthClientSecret: "owner-secret-123" });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.auth).toMatchObject({ clientID: "owner-app", clientSecret: "owner-secret-123", registeredVia: "manual" });
    expect(kit.oauth.listens[0]).toMatchObject({ port: LOOPBACK_PORT, allowFallback: false, bound: kit.oauth.portMap.get(LOOPBACK_PORT) });
    expect(server.registrations).toEqual([]);
    expect(server.tokenRequests[0].form).toMatchObject({ client_id: "owner-app", client_secret: "owner-secret-123" });
    expect(kit.layer.getConnectorStatus(c.id).kind).toBe("connected");
  });

  it("fails with the host's text when the fixed port is busy", async () => {
    const c = await setUp({ clients }, { oauthClientID: "owner-app" });
    await block(kit.oauth.portMap.get(LOOPBACK_PORT)!);
    await kit.layer.refreshConnector(c.id, true);
    const text = `Port ${LOOPBACK_PORT} on this computer is busy, so the sign-in can't complete. Close the app using it and try again.`;
    expect(kit.record(c.id)!.lastError).toBe(text);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "error", message: text });
    expect(kit.browser.opened).toEqual([]);
  });
});

describe("sign-in that does not complete", () => {
  it("reports a refusal and stores nothing", async () => {
    const c = await setUp({ deny: true });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.auth).toBeNull();
    expect(kit.record(c.id)!.lastError).toBe("Sign-in was declined: The owner said no");
    expect(kit.oauth.openPorts()).toEqual([]);
  });

  it("rejects a callback whose state is not ours", async () => {
    const c = await setUp();
    kit.browser.rewrite = (url) => (url.includes("/callback?") ? url.replace(/state=[^&]+/, "state=forged") : url);
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.auth).toBeNull();
    expect(kit.record(c.id)!.lastError).toBe("Sign-in response didn't match (state). Please try again.");
    expect(server.tokenRequests).toEqual([]);
  });

  it("reports a cancelled wait, and closes the listener", async () => {
    const c = await setUp();
    kit.browser.mode = "ignore";
    const refreshing = kit.layer.refreshConnector(c.id, true);
    await until(() => kit.browser.opened.length === 1);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "signingIn" });
    expect(connectorStatusText(kit.layer.getConnectorStatus(c.id))).toBe("Waiting for browser sign-in…");
    await kit.platform.invoke("oauth_stop", { port: kit.oauth.listens[0].bound });
    await refreshing;
    expect(kit.record(c.id)!.lastError).toBe("Sign-in was cancelled.");
    expect(kit.oauth.openPorts()).toEqual([]);
  });
});

describe("without an interactive sign-in", () => {
  it("marks a listing as needing sign-in and leaves lastError alone", async () => {
    const c = await setUp({}, { lastError: "older failure" });
    await kit.layer.refreshConnector(c.id, false);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "needsSignIn" });
    expect(kit.record(c.id)!.lastError).toBe("older failure");
    expect(kit.browser.opened).toEqual([]);
  });

  it("tells the employee to ask the owner to sign in", async () => {
    const c = await setUp();
    expect(await kit.layer.callConnectorTool(c.id, "whoami", {})).toEqual({
      text: "The Notes connector needs to be signed in again. Tell the Ormex (request_human_input) to open Connectors and click Sign in for Notes.",
      isError: true,
    });
    expect(connectorStatusText(kit.layer.getConnectorStatus(c.id))).toBe("Needs sign-in");
  });
});

describe("keeping tokens fresh", () => {
  it("refreshes a token that is about to expire before the request", async () => {
    const c = await setUp({ expiresIn: 30 });
    await kit.layer.refreshConnector(c.id, true);
    const before = kit.record(c.id)!.auth!;
    expect(Date.parse(before.expiresAt!) - Date.now()).toBeLessThan(60_000);
    expect((await kit.layer.callConnectorTool(c.id, "add_note", { text: "hi" })).text).toBe("noted: hi");
    const after = kit.record(c.id)!.auth!;
    expect(server.tokenRequests.map((t) => t.form.grant_type)).toEqual(["authorization_code", "refresh_token", "refresh_token"]);
    expect(after.accessToken).not.toBe(before.accessToken);
    expect(server.mcpAuthorizations[server.mcpAuthorizations.length - 1]).toBe(`Bearer ${after.accessToken}`);
  });

  it("refreshes after a 401 and sends the request once more", async () => {
    const c = await setUp();
    await kit.layer.refreshConnector(c.id, true);
    server.revokeAccessTokens();
    expect((await kit.layer.callConnectorTool(c.id, "add_note", { text: "again" })).text).toBe("noted: again");
    expect(server.tokenRequests.map((t) => t.form.grant_type)).toEqual(["authorization_code", "refresh_token"]);
  });

  it("shares one refresh between requests that find the token expiring together", async () => {
    const c = await setUp({ expiresIn: 30 });
    await kit.layer.refreshConnector(c.id, true);
    const tokenRequestsBefore = server.tokenRequests.length;
    const results = await Promise.all(["a", "b", "c"].map((t) => kit.layer.callConnectorTool(c.id, "add_note", { text: t })));
    expect(results.map((r) => r.text)).toEqual(["noted: a", "noted: b", "noted: c"]);
    // one refresh for the three calls (the rotated token is spent once)
    expect(server.tokenRequests.length - tokenRequestsBefore).toBe(1);
  });

  it("keeps no expiry when the token answer has none, so only a 401 refreshes", async () => {
    const c = await setUp({ expiresIn: null });
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.auth!.expiresAt).toBeUndefined();
    await kit.layer.callConnectorTool(c.id, "whoami", {});
    expect(server.tokenRequests).toHaveLength(1);
  });

  it("asks for a new sign-in when the refresh is refused", async () => {
    const c = await setUp();
    await kit.layer.refreshConnector(c.id, true);
    server.revokeAccessTokens();
    kit.store.getState().updateConnector({ ...kit.record(c.id)!, auth: { ...kit.record(c.id)!.auth!, refreshToken: "rt-unknown" } });
    const result = await kit.layer.callConnectorTool(c.id, "whoami", {});
    expect(result.isError).toBe(true);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "needsSignIn" });
    expect(kit.record(c.id)!.auth!.refreshToken).toBe("rt-unknown");
  });
});

describe("a server that asks for more scopes", () => {
  const scopeAsked = (url: string | undefined) => (url ? new URL(url).searchParams.get("scope") : null);

  it("signs in once more for the old scopes and the new one, then lists", async () => {
    const c = await setUp();
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.record(c.id)!.auth!.scope).toBe("mcp:tools");

    server.options.requiredScope = { scope: "notes:write", methods: ["tools/list"] };
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.browser.opened).toHaveLength(2);
    expect(scopeAsked(kit.browser.opened[1])).toBe("mcp:tools notes:write");
    expect(kit.record(c.id)!.auth!.scope).toBe("mcp:tools notes:write");
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "connected", tools: 2 });
  });

  it("ends with the error when the new sign-in still lacks the scope", async () => {
    const c = await setUp();
    await kit.layer.refreshConnector(c.id, true);
    server.options.requiredScope = { scope: "notes:admin", methods: ["tools/list"], challenge: "notes:write" };
    await kit.layer.refreshConnector(c.id, true);
    expect(kit.browser.opened).toHaveLength(2);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "error", message: STEP_UP_TEXT });
    expect(kit.record(c.id)!.lastError).toBe(STEP_UP_TEXT);
  });

  it("lets the owner's next sign-in ask for what a refused tool call needed", async () => {
    const c = await setUp();
    await kit.layer.refreshConnector(c.id, true);
    server.options.requiredScope = { scope: "notes:write", methods: ["tools/call"] };
    const refused = await kit.layer.callConnectorTool(c.id, "add_note", { text: "x" });
    expect(refused.isError).toBe(true);
    expect(refused.text).toContain("needs to be signed in again");
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "needsSignIn" });

    await kit.layer.refreshConnector(c.id, true);
    expect(scopeAsked(kit.browser.opened[1])).toBe("mcp:tools notes:write");
    expect(await kit.layer.callConnectorTool(c.id, "add_note", { text: "x" })).toEqual({ text: "noted: x", isError: false });
  });
});

describe("sign-out", () => {
  it("forgets the sign-in", async () => {
    const c = await setUp();
    await kit.layer.refreshConnector(c.id, true);
    kit.layer.signOutConnector(c.id);
    expect(kit.record(c.id)!.auth).toBeNull();
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "needsSignIn" });
    const result = await kit.layer.callConnectorTool(c.id, "whoami", {});
    expect(result.text).toMatch(/needs to be signed in again/);
    expect(server.mcpAuthorizations[server.mcpAuthorizations.length - 1]).toBeUndefined();
  });
});
