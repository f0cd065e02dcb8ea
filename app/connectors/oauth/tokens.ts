// Token requests at a connector's authorization server: the code exchange of
// the sign-in and the refresh of an expiring access token.
import type { ConnectorAuth } from "../../store/model";
import type { FetchFn } from "../httpSession";
import { configError, transportError } from "../mcpError";
import type { OAuthContext } from "./context";
import { errorText } from "../../platform/errorText";

/** What the sign-in knows before the first token answer. */
export type SignInRecord = Omit<ConnectorAuth, "accessToken" | "refreshToken" | "expiresAt"> &
  Partial<Pick<ConnectorAuth, "accessToken" | "refreshToken" | "expiresAt">>;

export type TokenAnswer = Record<string, unknown>;

/** Percent-encoding of a URI component (letters, digits and - _ . ! ~ * ' ( ) unchanged). */
function basicCredentials(clientID: string, secret: string): string {
  const raw = `${encodeURIComponent(clientID)}:${encodeURIComponent(secret)}`;
  return `Basic ${btoa(raw)}`;
}

/** POSTs the grant to the token endpoint; the answer, or an McpError whose text holds no secret. */
export async function requestConnectorToken(fetchFn: FetchFn, record: SignInRecord, grant: [string, string][]): Promise<TokenAnswer> {
  const form = new URLSearchParams();
  for (const [k, v] of grant) form.append(k, v);
  form.append("client_id", record.clientID);
  form.append("resource", record.resource);
  const headers: Record<string, string> = {
    "Content-Type": "application/x-www-form-urlencoded",
    Accept: "application/json",
  };
  const secret = record.clientSecret ?? "";
  if (secret !== "") {
    if (record.tokenAuthMethod === "client_secret_basic") headers.Authorization = basicCredentials(record.clientID, secret);
    else form.append("client_secret", secret);
  }

  let res: Response;
  try {
    res = await fetchFn(record.tokenEndpoint, { method: "POST", headers, body: form.toString() });
  } catch (err) {
    throw transportError(errorText(err));
  }
  let answer: TokenAnswer = {};
  try {
    const parsed: unknown = JSON.parse(await res.text());
    if (typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)) answer = parsed as TokenAnswer;
  } catch {
    // not JSON: an empty answer
  }
  if (res.status < 200 || res.status > 299 || typeof answer.access_token !== "string") {
    const why =
      typeof answer.error_description === "string" ? answer.error_description : typeof answer.error === "string" ? answer.error : "";
    throw configError(`Sign-in failed at the token step (HTTP ${res.status}): ${why.slice(0, 300)}`);
  }
  return answer;
}

/** The stored sign-in after a token answer; optional fields without a value are left out. */
export function authFromTokenResponse(answer: TokenAnswer, record: SignInRecord, now: Date): ConnectorAuth {
  const refreshToken = typeof answer.refresh_token === "string" ? answer.refresh_token : record.refreshToken;
  const expiresIn = answer.expires_in;
  const expiresAt =
    typeof expiresIn === "number" && Number.isFinite(expiresIn) ? new Date(now.getTime() + expiresIn * 1000).toISOString() : undefined;
  const scope = typeof answer.scope === "string" ? answer.scope : record.scope;
  const auth: ConnectorAuth = {
    clientID: record.clientID,
    ...(record.clientSecret !== undefined ? { clientSecret: record.clientSecret } : {}),
    registeredVia: record.registeredVia,
    redirectURI: record.redirectURI,
    authorizationEndpoint: record.authorizationEndpoint,
    tokenEndpoint: record.tokenEndpoint,
    ...(record.issuer !== undefined ? { issuer: record.issuer } : {}),
    resource: record.resource,
    ...(scope !== undefined ? { scope } : {}),
    tokenAuthMethod: record.tokenAuthMethod,
    accessToken: answer.access_token as string,
    ...(refreshToken !== undefined ? { refreshToken } : {}),
    ...(expiresAt !== undefined ? { expiresAt } : {}),
  };
  return auth;
}

/**
 * Gets a new access token with the stored refresh token; true when one was
 * stored. Never fails: a refusal leaves the stored sign-in as it was.
 */
export async function refreshConnectorToken(ctx: OAuthContext, connectorId: string): Promise<boolean> {
  const auth = ctx.find(connectorId)?.auth;
  if (!auth || !auth.refreshToken) return false;
  try {
    const answer = await requestConnectorToken(ctx.fetch, auth, [
      ["grant_type", "refresh_token"],
      ["refresh_token", auth.refreshToken],
    ]);
    // A sign-out or a new sign-in meanwhile wins over this refresh.
    const current = ctx.find(connectorId)?.auth;
    if (!current || current.refreshToken !== auth.refreshToken || current.tokenEndpoint !== auth.tokenEndpoint) return false;
    ctx.patch(connectorId, { auth: authFromTokenResponse(answer, current, ctx.now()) });
    return ctx.find(connectorId)?.auth?.accessToken === answer.access_token;
  } catch {
    return false;
  }
}
