// The browser sign-in of a remote connector: OAuth 2.1 authorization code
// with PKCE, the redirect caught by the host's loopback listener.
import type { RegistrationMethod } from "../../store/model";
import { configError } from "../mcpError";
import type { FetchFn } from "../httpSession";
import { codeChallenge, newCodeVerifier, randomBase64URL } from "../../providers/pkce";
import type { OAuthContext } from "./context";
import { authHeaderParam, discoverAuthServer, fetchMetadata } from "./discovery";
import { authFromTokenResponse, requestConnectorToken, type SignInRecord } from "./tokens";
import { errorText } from "../../platform/errorText";

export const LOOPBACK_PORT = 33418;
export const BROWSER_WAIT_SECS = 300;
export const CLIENT_NAME = "Ormex";
export const CONNECTOR_NOT_FOUND_TEXT = "Connector not found.";

export function loopbackRedirectURI(port: number): string {
  return `http://localhost:${port}/callback`;
}

export function clientMetadataDocumentURL(productSiteURL: string): string {
  return `${productSiteURL}/oauth/client-metadata.json`;
}

/** Whether the product's client-ID metadata document is published and names itself as client id. */
export async function clientMetadataDocumentReady(fetchFn: FetchFn, productSiteURL: string): Promise<boolean> {
  const url = clientMetadataDocumentURL(productSiteURL);
  const doc = await fetchMetadata(fetchFn, url);
  return doc?.client_id === url;
}

export interface RegisteredClient {
  clientID: string;
  clientSecret?: string;
}

/** Dynamic client registration of this program for one redirect URI. */
export async function registerClient(fetchFn: FetchFn, endpoint: string, redirectURI: string, productSiteURL: string): Promise<RegisteredClient> {
  const refused = (status?: number) =>
    configError(
      `The server refused to register ${CLIENT_NAME} as an app${status !== undefined ? ` (HTTP ${status})` : ""}. Enter an OAuth Client ID under Advanced instead.`,
    );
  let res: Response;
  try {
    res = await fetchFn(endpoint, {
      method: "POST",
      headers: { "Content-Type": "application/json", Accept: "application/json" },
      body: JSON.stringify({
        client_name: CLIENT_NAME,
        client_uri: productSiteURL,
        redirect_uris: [redirectURI],
        grant_types: ["authorization_code", "refresh_token"],
        response_types: ["code"],
        token_endpoint_auth_method: "none",
      }),
    });
  } catch {
    throw refused();
  }
  let answer: Record<string, unknown> = {};
  try {
    const parsed: unknown = JSON.parse(await res.text());
    if (typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)) answer = parsed as Record<string, unknown>;
  } catch {
    // judged below
  }
  if (res.status < 200 || res.status > 299 || typeof answer.client_id !== "string" || answer.client_id === "") throw refused(res.status);
  return {
    clientID: answer.client_id,
    ...(typeof answer.client_secret === "string" && answer.client_secret !== "" ? { clientSecret: answer.client_secret } : {}),
  };
}

function stopListener(ctx: OAuthContext, port: number): void {
  try {
    void ctx.invoke("oauth_stop", { port }).catch(() => undefined);
  } catch {
    // nothing to undo
  }
}

async function listen(ctx: OAuthContext, allowFallback: boolean): Promise<number> {
  let port: unknown;
  try {
    port = await ctx.invoke("oauth_listen", { port: LOOPBACK_PORT, allowFallback });
  } catch (err) {
    throw configError(errorText(err));
  }
  if (typeof port !== "number" || !Number.isInteger(port)) throw configError("The sign-in listener didn't start.");
  return port;
}

/** The authorization endpoint with the request's parameters set over any of the same name. */
function authorizationURL(endpoint: string, params: [string, string][]): string {
  let url: URL;
  try {
    url = new URL(endpoint);
  } catch {
    throw configError(`The server's sign-in address isn't valid: ${endpoint}`);
  }
  // The address comes from the server; only a web page may be opened in the browser.
  if (url.protocol !== "https:" && url.protocol !== "http:") throw configError(`The server's sign-in address isn't valid: ${endpoint}`);
  for (const [k, v] of params) url.searchParams.set(k, v);
  return url.toString();
}

/**
 * Signs the connector in through the owner's browser and stores the tokens.
 * Raises an McpError ("config" for every step of the flow) on failure.
 */
export async function signInConnector(ctx: OAuthContext, connectorId: string, wwwAuthenticate?: string | null): Promise<void> {
  const record = ctx.find(connectorId);
  if (!record) throw configError(CONNECTOR_NOT_FOUND_TEXT);
  ctx.setStatus(connectorId, { kind: "signingIn" });
  const site = ctx.productSiteURL();

  const discovery = await discoverAuthServer(ctx.fetch, record.url.trim(), wwwAuthenticate);
  // A step-up keeps what the sign-in allowed so far and adds what the server asks for now.
  const scopes =
    authHeaderParam("error", wwwAuthenticate) === "insufficient_scope"
      ? [...new Set([...(record.auth?.scope ?? "").split(/\s+/), ...discovery.scopes])].filter((s) => s !== "")
      : discovery.scopes;

  // Choose how this program identifies itself, and open the listener.
  let registeredVia: RegistrationMethod;
  let clientID: string;
  let clientSecret: string | undefined;
  let port: number;
  const manualID = (record.oauthClientID ?? "").trim();
  if (manualID !== "") {
    registeredVia = "manual";
    port = await listen(ctx, false);
    clientID = manualID;
    const secret = (record.oauthClientSecret ?? "").trim();
    if (secret !== "") clientSecret = secret;
  } else if (discovery.cimdSupported && (await clientMetadataDocumentReady(ctx.fetch, site))) {
    registeredVia = "cimd";
    port = await listen(ctx, false);
    clientID = clientMetadataDocumentURL(site);
  } else if (discovery.registrationEndpoint) {
    registeredVia = "dcr";
    port = await listen(ctx, true);
    const redirect = loopbackRedirectURI(port);
    const previous = ctx.find(connectorId)?.auth;
    if (previous && previous.registeredVia === "dcr" && previous.redirectURI === redirect && previous.authorizationEndpoint === discovery.authorizationEndpoint) {
      clientID = previous.clientID;
      clientSecret = previous.clientSecret;
    } else {
      try {
        const client = await registerClient(ctx.fetch, discovery.registrationEndpoint, redirect, site);
        clientID = client.clientID;
        clientSecret = client.clientSecret;
      } catch (err) {
        stopListener(ctx, port);
        throw err;
      }
    }
  } else if (discovery.cimdSupported) {
    throw configError(
      `This server identifies apps by their website. ${CLIENT_NAME}'s client-ID metadata document isn't available right now, so the server can't recognise ${CLIENT_NAME} automatically. Enter an OAuth Client ID under Advanced instead.`,
    );
  } else {
    throw configError(
      `This server doesn't let apps register automatically. Enter an OAuth Client ID under Advanced (redirect URL: ${loopbackRedirectURI(LOOPBACK_PORT)}).`,
    );
  }

  const redirectURI = loopbackRedirectURI(port);
  let params: Record<string, unknown>;
  let verifier: string;
  let state: string;
  try {
    verifier = newCodeVerifier();
    state = randomBase64URL(16);
    const query: [string, string][] = [
      ["response_type", "code"],
      ["client_id", clientID],
      ["redirect_uri", redirectURI],
      ["code_challenge", await codeChallenge(verifier)],
      ["code_challenge_method", "S256"],
      ["state", state],
      ["resource", discovery.resource],
    ];
    if (scopes.length > 0) query.push(["scope", scopes.join(" ")]);
    const url = authorizationURL(discovery.authorizationEndpoint, query);

    // Wait first, so a browser that returns at once is not missed.
    const waiting = ctx.invoke<Record<string, unknown>>("oauth_wait", { port, timeoutSecs: BROWSER_WAIT_SECS });
    void ctx.openInBrowser(url).catch(() => undefined);
    try {
      params = (await waiting) ?? {};
    } catch (err) {
      throw configError(errorText(err));
    }
  } catch (err) {
    stopListener(ctx, port);
    throw err;
  }

  const param = (name: string): string | undefined => (typeof params[name] === "string" ? (params[name] as string) : undefined);
  const error = param("error");
  if (error !== undefined) throw configError(`Sign-in was declined: ${param("error_description") || error}`);
  if (param("state") !== state) throw configError("Sign-in response didn't match (state). Please try again.");
  const iss = param("iss");
  if (iss !== undefined && discovery.issuer !== undefined && iss !== discovery.issuer) {
    throw configError(`Sign-in came back from an unexpected server (${iss}).`);
  }
  const code = param("code");
  if (code === undefined || code === "") throw configError("The server didn't return a sign-in code.");

  const methods = discovery.tokenAuthMethods;
  const signIn: SignInRecord = {
    clientID,
    ...(clientSecret !== undefined ? { clientSecret } : {}),
    registeredVia,
    redirectURI,
    authorizationEndpoint: discovery.authorizationEndpoint,
    tokenEndpoint: discovery.tokenEndpoint,
    ...(discovery.issuer !== undefined ? { issuer: discovery.issuer } : {}),
    resource: discovery.resource,
    ...(scopes.length > 0 ? { scope: scopes.join(" ") } : {}),
    tokenAuthMethod: methods.length === 0 || methods.includes("client_secret_post") ? "client_secret_post" : methods[0],
  };
  const answer = await requestConnectorToken(ctx.fetch, signIn, [
    ["grant_type", "authorization_code"],
    ["code", code],
    ["redirect_uri", redirectURI],
    ["code_verifier", verifier],
  ]);
  ctx.patch(connectorId, { auth: authFromTokenResponse(answer, signIn, ctx.now()), lastError: null });
  ctx.dropSession(connectorId);
  // Removed (or the window moved to another company) while the owner was in the browser: nothing was stored.
  const stored = ctx.find(connectorId);
  if (stored) ctx.log(`Signed in to the ${stored.name} connector`);
}
