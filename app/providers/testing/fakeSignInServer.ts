// A fake of the account sign-in services on loopback, speaking their wire
// formats: Anthropic's authorization page and token endpoint and OpenRouter's
// authorization page and key exchange. It behaves like a real authorization
// server: codes are single-use and bound to the PKCE challenge, client id and
// redirect address of their authorization; refresh tokens are single-use too.
//
//   const fake = await startFakeSignInServer();
//   overrideBuildSettings(fake.buildSettings());
//   await signIn.beginAuthorization();                  // the Node host records the opened page
//   const pasted = fake.approveAnthropic(host.opened.at(-1)!);   // what the console shows
//   await signIn.completeAuthorization(pasted);
//   fake.requests[0].text                               // the request body as sent
//
// `fake.answerNext(...)` scripts the next answer of an endpoint; `fake.hold()`
// keeps every request waiting until the returned function is called.
import { createHash, randomBytes } from "node:crypto";
import type { IncomingHttpHeaders, IncomingMessage, ServerResponse } from "node:http";

import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";

import { readBody, startLoopbackServer } from "../../../tests/fixtures/loopbackServer";
import { DEFAULT_BUILD_SETTINGS, type BuildSettings } from "../../buildSettings";
import { NodeHost } from "../../platform/node";

export const FAKE_CLIENT_ID = "ormex-test-client";

export interface SignInRequest {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
  text: string;
}

export interface ScriptedAnswer {
  status?: number;
  text: string;
  contentType?: string;
}

interface Grant {
  challenge: string;
  clientId: string;
  redirectURI: string;
  state: string;
}

export interface FakeSignInServer {
  readonly baseURL: string;
  /** Every request to an endpoint, in order. */
  readonly requests: SignInRequest[];
  buildSettings(): Pick<BuildSettings, "anthropicConsoleURL" | "anthropicSignInURL" | "openrouterURL" | "anthropicOAuthClientId">;
  /** The owner allows access on Anthropic's page: returns the text the console shows, "code#state". */
  approveAnthropic(authorizeURL: string): string;
  /** The owner allows access on OpenRouter's page: returns the deep link the browser is sent to. */
  approveOpenRouter(authURL: string): string;
  /** The lifetime in seconds that token answers give; null leaves "expires_in" out. */
  expiresIn: number | null;
  /** Issues a token pair as a sign-in would (to seed a token file). */
  issueTokens(): { accessToken: string; refreshToken: string };
  isValidAccessToken(token: string): boolean;
  answerNext(path: "token" | "keys", answer: ScriptedAnswer): void;
  hold(): () => void;
  reset(): void;
  close(): Promise<void>;
}

export const ANTHROPIC_PREFIX = "/anthropic-console";
export const CLAUDE_PREFIX = "/claude";
export const OPENROUTER_PREFIX = "/openrouter";

const s256 = (verifier: string) => createHash("sha256").update(verifier, "utf8").digest("base64url");
const token = (kind: string) => `${kind}-${randomBytes(18).toString("base64url")}`;

export async function startFakeSignInServer(): Promise<FakeSignInServer> {
  const requests: SignInRequest[] = [];
  const anthropicGrants = new Map<string, Grant>();
  const openRouterGrants = new Map<string, string>();
  const refreshTokens = new Set<string>();
  const accessTokens = new Set<string>();
  const scripted: Record<"token" | "keys", ScriptedAnswer[]> = { token: [], keys: [] };
  let gate: Promise<void> | null = null;
  let openGate: () => void = () => undefined;
  let baseURL = "";

  function send(res: ServerResponse, status: number, body: unknown, contentType = "application/json"): void {
    const text = typeof body === "string" ? body : JSON.stringify(body);
    res.writeHead(status, { "Content-Type": contentType, "Content-Length": Buffer.byteLength(text) });
    res.end(text);
  }

  function issue(): { access_token: string; refresh_token: string } {
    const pair = { access_token: token("sk-ant-oat"), refresh_token: token("sk-ant-ort") };
    accessTokens.add(pair.access_token);
    refreshTokens.add(pair.refresh_token);
    return pair;
  }

  function tokenAnswer(pair: { access_token: string; refresh_token: string }): Record<string, unknown> {
    const answer: Record<string, unknown> = { token_type: "Bearer", ...pair };
    if (fake.expiresIn !== null) answer.expires_in = fake.expiresIn;
    answer.scope = "user:inference user:profile";
    return answer;
  }

  function anthropicToken(body: Record<string, unknown>, res: ServerResponse): void {
    const invalid = (description: string) => send(res, 400, { error: "invalid_grant", error_description: description });
    if (body.client_id !== FAKE_CLIENT_ID) return send(res, 401, { error: "invalid_client" });
    if (body.grant_type === "authorization_code") {
      const code = String(body.code ?? "");
      const grant = anthropicGrants.get(code);
      // Echoes the code, as some servers do: the client must not show it.
      if (!grant) return invalid(`Invalid authorization code ${code}`);
      anthropicGrants.delete(code);
      if (body.redirect_uri !== grant.redirectURI) return invalid("redirect_uri does not match");
      if (body.state !== grant.state) return invalid("state does not match");
      if (typeof body.code_verifier !== "string" || s256(body.code_verifier) !== grant.challenge) {
        return invalid(`Invalid code_verifier ${String(body.code_verifier)}`);
      }
      return send(res, 200, tokenAnswer(issue()));
    }
    if (body.grant_type === "refresh_token") {
      const refresh = String(body.refresh_token ?? "");
      if (!refreshTokens.delete(refresh)) return invalid(`Refresh token ${refresh} is not valid`);
      return send(res, 200, tokenAnswer(issue()));
    }
    send(res, 400, { error: "unsupported_grant_type" });
  }

  function openRouterKeys(body: Record<string, unknown>, res: ServerResponse): void {
    const code = String(body.code ?? "");
    const challenge = openRouterGrants.get(code);
    if (!challenge) return send(res, 403, { error: { code: 403, message: `Invalid code ${code}` } });
    openRouterGrants.delete(code);
    if (body.code_challenge_method !== "S256" || typeof body.code_verifier !== "string" || s256(body.code_verifier) !== challenge) {
      return send(res, 400, { error: { code: 400, message: "Invalid code_verifier" } });
    }
    send(res, 200, { key: token("sk-or-v1"), user_id: "user_1" });
  }

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const text = await readBody(req);
    const path = (req.url ?? "").split("?")[0];
    requests.push({ method: req.method ?? "", path, headers: req.headers, text });
    if (gate) await gate;
    const endpoint =
      path === `${ANTHROPIC_PREFIX}/v1/oauth/token` ? "token" : path === `${OPENROUTER_PREFIX}/api/v1/auth/keys` ? "keys" : null;
    if (!endpoint || req.method !== "POST") return send(res, 404, { error: "not_found" });
    const script = scripted[endpoint].shift();
    if (script) return send(res, script.status ?? 200, script.text, script.contentType);
    if (!String(req.headers["content-type"] ?? "").startsWith("application/json")) {
      return send(res, 415, { error: "unsupported_media_type" });
    }
    let body: unknown;
    try {
      body = JSON.parse(text);
    } catch {
      return send(res, 400, { error: "invalid_request", error_description: "body is not JSON" });
    }
    if (typeof body !== "object" || body === null) return send(res, 400, { error: "invalid_request" });
    if (endpoint === "token") anthropicToken(body as Record<string, unknown>, res);
    else openRouterKeys(body as Record<string, unknown>, res);
  }

  const server = await startLoopbackServer((req, res) => {
    handle(req, res).catch(() => {
      if (!res.headersSent) send(res, 500, { error: "server_error" });
      else res.destroy();
    });
  });
  baseURL = server.url;

  function pageQuery(url: string, path: string): URLSearchParams {
    const parsed = new URL(url);
    if (`${parsed.origin}${parsed.pathname}` !== baseURL + path) throw new Error(`Not the authorization page ${path}: ${url}`);
    return parsed.searchParams;
  }

  const fake: FakeSignInServer = {
    baseURL,
    requests,
    expiresIn: 28_800,
    buildSettings: () => ({
      anthropicConsoleURL: baseURL + ANTHROPIC_PREFIX,
      anthropicSignInURL: baseURL + CLAUDE_PREFIX,
      openrouterURL: baseURL + OPENROUTER_PREFIX,
      anthropicOAuthClientId: FAKE_CLIENT_ID,
    }),
    approveAnthropic(url) {
      const q = pageQuery(url, `${CLAUDE_PREFIX}/oauth/authorize`);
      if (q.get("response_type") !== "code" || q.get("code_challenge_method") !== "S256" || q.get("client_id") !== FAKE_CLIENT_ID) {
        throw new Error(`The authorization page refuses ${url}`);
      }
      const code = token("code");
      const state = q.get("state") ?? "";
      anthropicGrants.set(code, {
        challenge: q.get("code_challenge") ?? "",
        clientId: q.get("client_id") ?? "",
        redirectURI: q.get("redirect_uri") ?? "",
        state,
      });
      return `${code}#${state}`;
    },
    approveOpenRouter(url) {
      const q = pageQuery(url, `${OPENROUTER_PREFIX}/auth`);
      if (q.get("code_challenge_method") !== "S256" || !q.get("code_challenge")) throw new Error(`OpenRouter refuses ${url}`);
      const code = token("orc");
      openRouterGrants.set(code, q.get("code_challenge") ?? "");
      const callback = new URL(q.get("callback_url") ?? "");
      callback.searchParams.set("code", code);
      return callback.toString();
    },
    issueTokens() {
      const pair = issue();
      return { accessToken: pair.access_token, refreshToken: pair.refresh_token };
    },
    isValidAccessToken: (t) => accessTokens.has(t),
    answerNext(path, answer) {
      scripted[path].push(answer);
    },
    hold() {
      let release!: () => void;
      gate = new Promise<void>((resolve) => (release = resolve));
      openGate = () => {
        gate = null;
        release();
      };
      return openGate;
    },
    reset() {
      // A test that failed while holding must not leave the next one waiting.
      openGate();
      requests.length = 0;
      scripted.token.length = 0;
      scripted.keys.length = 0;
      fake.expiresIn = 28_800;
    },
    close: () => {
      openGate();
      return server.close();
    },
  };
  return fake;
}

/** The message the JSON reader of this runtime gives for `text`, which must not be JSON (what a client says of a non-JSON answer). */
export function jsonReaderMessage(text: string): string {
  try {
    JSON.parse(text);
  } catch (e) {
    return (e as Error).message;
  }
  throw new Error(`${text} is valid JSON`);
}

export interface SignInTestEnv {
  /** One server for the whole file, reset before each test. */
  fake: FakeSignInServer;
  /** The build settings with the sign-in addresses on the fake. */
  settings: BuildSettings;
  /** A Node host on a fresh temporary folder for each test. */
  host: NodeHost;
}

/** Starts the fake for the file and a fresh host for each test, handing both to `keep` as they change. */
export function signInServerPerFile(keep: (env: SignInTestEnv) => void): void {
  let fake: FakeSignInServer;
  let settings: BuildSettings;
  let root = "";
  beforeAll(async () => {
    fake = await startFakeSignInServer();
    settings = { ...DEFAULT_BUILD_SETTINGS, ...fake.buildSettings() };
  });
  afterAll(async () => {
    await fake.close();
  });
  beforeEach(async () => {
    root = await mkdtemp(join(tmpdir(), "ormex-sign-in-"));
    fake.reset();
    keep({ fake, settings, host: new NodeHost({ root }) });
  });
  afterEach(async () => {
    await rm(root, { recursive: true, force: true });
  });
}
