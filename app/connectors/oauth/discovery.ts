// Finding a remote server's authorization server: from the 401 answer's
// WWW-Authenticate header, the protected-resource metadata and the
// authorization server's own metadata, with a fallback to the server's origin.
import { configError } from "../mcpError";
import type { FetchFn } from "../httpSession";
import { PROTOCOL_VERSION } from "../protocol";

export interface DiscoveryResult {
  issuer?: string;
  authorizationEndpoint: string;
  tokenEndpoint: string;
  registrationEndpoint?: string;
  cimdSupported: boolean;
  scopes: string[];
  tokenAuthMethods: string[];
  /** The protected resource: the server URL's origin and path, without one trailing "/". */
  resource: string;
}

type Obj = Record<string, unknown>;

function isObject(v: unknown): v is Obj {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** The double-quoted value of name="value" in a WWW-Authenticate header, first occurrence. */
export function authHeaderParam(name: string, header: string | null | undefined): string | undefined {
  if (!header) return undefined;
  const match = new RegExp(`(?:^|[\\s,])${escapeRegExp(name)}="([^"]*)"`, "i").exec(header);
  return match ? match[1] : undefined;
}

/** A metadata document, or undefined when it cannot be fetched, is not 2xx or is not a JSON object. */
export async function fetchMetadata(fetchFn: FetchFn, url: string): Promise<Obj | undefined> {
  try {
    const res = await fetchFn(url, { method: "GET", headers: { Accept: "application/json", "MCP-Protocol-Version": PROTOCOL_VERSION } });
    if (res.status < 200 || res.status > 299) {
      await res.body?.cancel().catch(() => undefined);
      return undefined;
    }
    const parsed: unknown = JSON.parse(await res.text());
    return isObject(parsed) ? parsed : undefined;
  } catch {
    return undefined;
  }
}

function withoutTrailingSlash(path: string): string {
  return path.endsWith("/") ? path.slice(0, -1) : path;
}

/** Where an authorization server's metadata may be found, in the order to try. */
export function authServerMetadataURLs(authServer: string): string[] {
  let url: URL;
  try {
    url = new URL(authServer);
  } catch {
    return [];
  }
  const path = url.pathname === "/" ? "" : withoutTrailingSlash(url.pathname);
  const out = [`${url.origin}/.well-known/oauth-authorization-server${path}`, `${url.origin}/.well-known/openid-configuration${path}`];
  if (path !== "") out.push(`${url.origin}${path}/.well-known/openid-configuration`);
  return out;
}

/** The protected resource a server URL names: origin and path, one trailing "/" and the query dropped. */
export function resourceOf(serverURL: string): string {
  const url = new URL(serverURL);
  return withoutTrailingSlash(`${url.origin}${url.pathname}`);
}

function sameResource(named: unknown, resource: string): boolean {
  if (typeof named !== "string") return false;
  try {
    return resourceOf(named) === resource;
  } catch {
    return false;
  }
}

export async function discoverAuthServer(fetchFn: FetchFn, serverURL: string, wwwAuthenticate?: string | null): Promise<DiscoveryResult> {
  let url: URL;
  try {
    url = new URL(serverURL);
  } catch {
    throw configError("The connector URL isn't valid, so the sign-in can't start.");
  }
  const resource = resourceOf(serverURL);
  let scopes = (authHeaderParam("scope", wwwAuthenticate) ?? "").split(/\s+/).filter((s) => s !== "");
  const scopesFromHeader = scopes.length > 0;

  // Each address is paired with the resources its document may name: the one
  // whose identifier the well-known suffix was built from. The origin's own
  // address describes the origin, and servers also publish the full URL there.
  const resourceCandidates: Array<{ address: string; resources: string[] }> = [];
  const named = authHeaderParam("resource_metadata", wwwAuthenticate);
  if (named) resourceCandidates.push({ address: named, resources: [resource] });
  if (url.pathname !== "/") resourceCandidates.push({ address: `${url.origin}/.well-known/oauth-protected-resource${url.pathname}`, resources: [resource] });
  resourceCandidates.push({ address: `${url.origin}/.well-known/oauth-protected-resource`, resources: [url.origin, resource] });

  let authServer: string | undefined;
  for (const candidate of resourceCandidates) {
    const doc = await fetchMetadata(fetchFn, candidate.address);
    const servers = doc ? strings(doc.authorization_servers) : [];
    if (!doc || servers.length === 0) continue;
    // A document written for another resource must not choose where this
    // server's token comes from, nor have that token sent on.
    if ("resource" in doc && !candidate.resources.some((r) => sameResource(doc.resource, r))) continue;
    authServer = servers[0];
    if (!scopesFromHeader && Array.isArray(doc.scopes_supported)) scopes = strings(doc.scopes_supported);
    break;
  }

  for (const candidate of authServerMetadataURLs(authServer ?? url.origin)) {
    const doc = await fetchMetadata(fetchFn, candidate);
    if (!doc || typeof doc.authorization_endpoint !== "string" || typeof doc.token_endpoint !== "string") continue;
    const issuer = typeof doc.issuer === "string" ? doc.issuer : authServer;
    return {
      ...(issuer !== undefined ? { issuer } : {}),
      authorizationEndpoint: doc.authorization_endpoint,
      tokenEndpoint: doc.token_endpoint,
      ...(typeof doc.registration_endpoint === "string" ? { registrationEndpoint: doc.registration_endpoint } : {}),
      cimdSupported: doc.client_id_metadata_document_supported === true,
      scopes,
      tokenAuthMethods: strings(doc.token_endpoint_auth_methods_supported),
      resource,
    };
  }

  if (authServer !== undefined) throw configError(`Couldn't read the sign-in settings of ${authServer}.`);
  return {
    authorizationEndpoint: `${url.origin}/authorize`,
    tokenEndpoint: `${url.origin}/token`,
    registrationEndpoint: `${url.origin}/register`,
    cimdSupported: false,
    scopes,
    tokenAuthMethods: [],
    resource,
  };
}
