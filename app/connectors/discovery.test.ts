import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { json, startWireServer, type WireServer } from "../../tests/fixtures/mcp-http/wireServer";
import { McpError } from "./mcpError";
import { authHeaderParam, authServerMetadataURLs, discoverAuthServer, resourceOf } from "./oauth/discovery";

const fetchFn = (input: string, init?: RequestInit) => fetch(input, init);

let wire: WireServer;
beforeEach(async () => {
  wire = await startWireServer();
});
afterEach(async () => {
  await wire.close();
});

/** Serves the given documents by path; everything else is 404. */
function documents(docs: Record<string, unknown>): void {
  wire.handle((req, res) => {
    const path = req.path.split("?")[0];
    if (path in docs) return json(res, 200, docs[path]);
    res.writeHead(404).end();
  });
}

const paths = () => wire.requests.map((r) => r.path);
const asMeta = (origin: string, extra: Record<string, unknown> = {}) => ({
  issuer: origin,
  authorization_endpoint: `${origin}/oauth/authorize`,
  token_endpoint: `${origin}/oauth/token`,
  ...extra,
});

it.each<[string, string, string | undefined]>([
  ['Bearer resource_metadata="https://x/prm", scope="a b"', "scope", "a b"],
  ['Bearer resource_metadata="https://x/prm", scope="a b"', "resource_metadata", "https://x/prm"],
  ['Bearer realm="r",scope="first" scope="second"', "scope", "first"],
  ["Bearer scope=unquoted", "scope", undefined],
  ['Bearer resource_scope="no"', "scope", undefined],
  ['Bearer SCOPE="any case"', "scope", "any case"],
  ["", "scope", undefined],
])("authHeaderParam in %j: %s", (header, name, value) => {
  expect(authHeaderParam(name, header)).toBe(value);
});

it.each<[string, string[]]>([
  ["https://as.example", ["https://as.example/.well-known/oauth-authorization-server", "https://as.example/.well-known/openid-configuration"]],
  [
    "https://as.example/tenant/",
    [
      "https://as.example/.well-known/oauth-authorization-server/tenant",
      "https://as.example/.well-known/openid-configuration/tenant",
      "https://as.example/tenant/.well-known/openid-configuration",
    ],
  ],
  ["not a url", []],
])("metadata candidates of %s", (url, expected) => {
  expect(authServerMetadataURLs(url)).toEqual(expected);
});

it.each([
  ["https://x.example/mcp/?a=1", "https://x.example/mcp"],
  ["https://x.example", "https://x.example"],
  ["https://x.example/a//", "https://x.example/a/"],
])("resource of %s is %s", (url, resource) => {
  expect(resourceOf(url)).toBe(resource);
});

describe("discoverAuthServer", () => {
  it("reads the header's resource metadata first and asks for the header's scopes", async () => {
    const as = `${wire.url}/auth`;
    documents({
      "/custom/prm": { authorization_servers: [as], scopes_supported: ["doc:scope"] },
      "/.well-known/oauth-authorization-server/auth": asMeta(as, {
        registration_endpoint: `${as}/register`,
        token_endpoint_auth_methods_supported: ["client_secret_basic"],
        client_id_metadata_document_supported: true,
      }),
    });
    const result = await discoverAuthServer(fetchFn, `${wire.url}/mcp`, `Bearer resource_metadata="${wire.url}/custom/prm", scope="files:read files:write"`);
    expect(result).toEqual({
      issuer: as,
      authorizationEndpoint: `${as}/oauth/authorize`,
      tokenEndpoint: `${as}/oauth/token`,
      registrationEndpoint: `${as}/register`,
      cimdSupported: true,
      scopes: ["files:read", "files:write"],
      tokenAuthMethods: ["client_secret_basic"],
      resource: `${wire.url}/mcp`,
    });
    expect(paths()).toEqual(["/custom/prm", "/.well-known/oauth-authorization-server/auth"]);
    expect(wire.requests[0].headers).toMatchObject({ accept: "application/json", "mcp-protocol-version": "2025-11-25" });
  });

  it("takes the document's scopes when the header names none, and the named server as issuer", async () => {
    const as = `${wire.url}/tenant/`;
    const { issuer: _dropped, ...meta } = asMeta(as);
    documents({
      "/.well-known/oauth-protected-resource/mcp/": { authorization_servers: [as], scopes_supported: ["doc:scope"] },
      "/tenant/.well-known/openid-configuration": meta,
    });
    const result = await discoverAuthServer(fetchFn, `${wire.url}/mcp/`, null);
    expect(result).toMatchObject({ issuer: as, scopes: ["doc:scope"], resource: `${wire.url}/mcp`, cimdSupported: false, tokenAuthMethods: [] });
    expect(result.registrationEndpoint).toBeUndefined();
    expect(paths()).toEqual([
      "/.well-known/oauth-protected-resource/mcp/",
      "/.well-known/oauth-authorization-server/tenant",
      "/.well-known/openid-configuration/tenant",
      "/tenant/.well-known/openid-configuration",
    ]);
  });

  it("stops at a named server whose settings cannot be read, without falling back", async () => {
    const as = `${wire.url}/tenant`;
    documents({ "/.well-known/oauth-protected-resource": { authorization_servers: [as] } });
    const err = await discoverAuthServer(fetchFn, `${wire.url}/mcp`, undefined).catch((e) => e);
    expect(err).toBeInstanceOf(McpError);
    expect([err.kind, err.message]).toEqual(["config", `Couldn't read the sign-in settings of ${as}.`]);
    expect(paths()).toEqual([
      "/.well-known/oauth-protected-resource/mcp",
      "/.well-known/oauth-protected-resource",
      "/.well-known/oauth-authorization-server/tenant",
      "/.well-known/openid-configuration/tenant",
      "/tenant/.well-known/openid-configuration",
    ]);
  });

  it("falls back to the server's origin when nothing is published", async () => {
    documents({});
    const result = await discoverAuthServer(fetchFn, `${wire.url}/mcp`, "Bearer");
    expect(result).toEqual({
      authorizationEndpoint: `${wire.url}/authorize`,
      tokenEndpoint: `${wire.url}/token`,
      registrationEndpoint: `${wire.url}/register`,
      cimdSupported: false,
      scopes: [],
      tokenAuthMethods: [],
      resource: `${wire.url}/mcp`,
    });
    expect(paths()).toEqual([
      "/.well-known/oauth-protected-resource/mcp",
      "/.well-known/oauth-protected-resource",
      "/.well-known/oauth-authorization-server",
      "/.well-known/openid-configuration",
    ]);
  });

  it("skips documents that lack what is needed", async () => {
    documents({
      "/.well-known/oauth-protected-resource/mcp": { authorization_servers: [] },
      "/.well-known/oauth-protected-resource": { resource: "x" },
      "/.well-known/oauth-authorization-server": { issuer: wire.url, authorization_endpoint: `${wire.url}/a` },
      "/.well-known/openid-configuration": asMeta(wire.url, { client_id_metadata_document_supported: "true" }),
    });
    const result = await discoverAuthServer(fetchFn, `${wire.url}/mcp`);
    expect(result).toMatchObject({ authorizationEndpoint: `${wire.url}/oauth/authorize`, cimdSupported: false, issuer: wire.url });
  });

  it.each<[string, unknown, string]>([
    ["skipped: it names another server", "https://elsewhere.example/mcp", "/good"],
    ["skipped: it names another path of this server", "/other", "/good"],
    ["skipped: its resource is not a text", 42, "/good"],
    ["used: it names this server, with a trailing slash", "/mcp/", "/evil"],
  ])("a resource document from the header whose resource does not match is skipped (%s)", async (_name, named, chosen) => {
    const resourceOfDoc = typeof named === "string" && named.startsWith("/") ? `${wire.url}${named}` : named;
    documents({
      "/prm": { resource: resourceOfDoc, authorization_servers: [`${wire.url}/evil`] },
      "/.well-known/oauth-protected-resource/mcp": { resource: `${wire.url}/mcp`, authorization_servers: [`${wire.url}/good`] },
      "/.well-known/oauth-authorization-server/evil": asMeta(`${wire.url}/evil`),
      "/.well-known/oauth-authorization-server/good": asMeta(`${wire.url}/good`),
    });
    const result = await discoverAuthServer(fetchFn, `${wire.url}/mcp`, `Bearer resource_metadata="${wire.url}/prm"`);
    expect(result.issuer).toBe(`${wire.url}${chosen}`);
  });

  // Each address may only describe the resource its well-known suffix was
  // built from: the connector's URL, or at the origin's address the origin.
  const candidates = {
    named: { path: "/prm", header: (origin: string) => `Bearer resource_metadata="${origin}/prm"` },
    path: { path: "/.well-known/oauth-protected-resource/mcp", header: () => "Bearer" },
    root: { path: "/.well-known/oauth-protected-resource", header: () => "Bearer" },
  };
  const resources: Record<string, ((origin: string) => string) | undefined> = {
    "the connector's URL": (origin) => `${origin}/mcp`,
    "the origin": (origin) => origin,
    "another path of this server": (origin) => `${origin}/other`,
    "another server": () => "https://elsewhere.example/mcp",
    "no resource": undefined,
  };
  it.each<[keyof typeof candidates, string, boolean]>([
    ["named", "the connector's URL", true],
    ["named", "the origin", false],
    ["named", "another path of this server", false],
    ["named", "another server", false],
    ["named", "no resource", true],
    ["path", "the connector's URL", true],
    ["path", "the origin", false],
    ["path", "another path of this server", false],
    ["path", "another server", false],
    ["path", "no resource", true],
    ["root", "the connector's URL", true],
    ["root", "the origin", true],
    ["root", "another path of this server", false],
    ["root", "another server", false],
    ["root", "no resource", true],
  ])("the %s document naming %s is used: %s", async (where, named, used) => {
    const candidate = candidates[where];
    const resource = resources[named]?.(wire.url);
    const as = `${wire.url}/tenant`;
    documents({
      [candidate.path]: { ...(resource !== undefined ? { resource } : {}), authorization_servers: [as] },
      "/.well-known/oauth-authorization-server/tenant": asMeta(as),
      "/.well-known/oauth-authorization-server": asMeta(wire.url, { authorization_endpoint: `${wire.url}/origin/authorize` }),
    });
    const result = await discoverAuthServer(fetchFn, `${wire.url}/mcp`, candidate.header(wire.url));
    expect(result.issuer).toBe(used ? as : wire.url);
    // The token is always asked for the connector itself.
    expect(result.resource).toBe(`${wire.url}/mcp`);
  });

  it("treats an unreadable document as none", async () => {
    wire.handle((req, res) => {
      if (req.path === "/.well-known/oauth-authorization-server") return void res.writeHead(200, { "Content-Type": "application/json" }).end("{oops");
      res.writeHead(404).end();
    });
    const result = await discoverAuthServer(fetchFn, wire.url);
    expect(result.authorizationEndpoint).toBe(`${wire.url}/authorize`);
    // the path "/" gives no path-specific resource document
    expect(paths()[0]).toBe("/.well-known/oauth-protected-resource");
  });
});
