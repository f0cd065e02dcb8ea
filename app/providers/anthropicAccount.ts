// Signing in with an Anthropic account instead of an API key: OAuth 2.0
// authorization code with PKCE, where the owner copies the code from
// Anthropic's console page into Settings by hand. The tokens live in one file
// for the whole application (anthropicTokenFile.ts); the pending sign-in lives
// in this window's memory only, so a restart or another window cannot finish it.
import { codeChallenge, newCodeVerifier, randomBase64URL } from "./pkce";
import { readTokenFile, removeTokenFile, writeTokenFile, type AnthropicTokenRecord } from "./anthropicTokenFile";
import { signInDeps, type SignInDeps } from "./signInDeps";
import { answerExcerpt, isRecord, isSuccess, parseAnswer, postJSONForText } from "./signInWire";

export const ANTHROPIC_OAUTH_SCOPE = "org:create_api_key user:profile user:inference";
export const AUTHORIZE_PATH = "/oauth/authorize";
export const TOKEN_PATH = "/v1/oauth/token";
export const CODE_CALLBACK_PATH = "/oauth/code/callback";

/** A token that expires sooner than this is refreshed before it is used. */
export const REFRESH_MARGIN_MS = 120_000;
/** The lifetime of a token whose answer gives none. */
export const DEFAULT_EXPIRES_IN_S = 3600;

export const START_FIRST_TEXT = "Start the sign-in first (press “Sign in with Anthropic”).";
export const EMPTY_CODE_TEXT = "That code looks empty — copy the full code shown after authorizing.";
export const UNEXPECTED_ANSWER_TEXT = "Anthropic sign-in returned an unexpected response.";
export const SIGNED_IN_TEXT = "✓ Signed in with your Anthropic account";
export const NOT_SIGNED_IN_STATUS = "✗ Not signed in — press “Sign in with Anthropic”.";

const FAILED_PREFIX = "Anthropic sign-in failed: ";

interface PendingSignIn {
  verifier: string;
  state: string;
}

/** The code callback page: the redirect address of the sign-in. */
export function anthropicRedirectURI(deps: Pick<SignInDeps, "settings">): string {
  return deps.settings().anthropicConsoleURL + CODE_CALLBACK_PATH;
}

/**
 * One token request: POSTs `body` as JSON to the token endpoint and makes a
 * record of the answer. `secrets` are the values of `body` that must never
 * show in a failure text.
 */
export async function requestAnthropicToken(
  deps: SignInDeps,
  body: Record<string, string>,
  secrets: readonly string[],
): Promise<AnthropicTokenRecord> {
  const answer = await postJSONForText(deps.platform(), deps.settings().anthropicConsoleURL + TOKEN_PATH, body);
  if (!isSuccess(answer.status)) throw new Error(FAILED_PREFIX + answerExcerpt(answer.text, 300, secrets));
  const json = parseAnswer(answer.text, secrets);
  const accessToken = isRecord(json) ? json.access_token : undefined;
  const refreshToken = isRecord(json) ? json.refresh_token : undefined;
  if (typeof accessToken !== "string" || accessToken === "" || typeof refreshToken !== "string" || refreshToken === "") {
    throw new Error(UNEXPECTED_ANSWER_TEXT);
  }
  const given = isRecord(json) ? json.expires_in : undefined;
  const expiresIn = typeof given === "number" && Number.isFinite(given) ? given : DEFAULT_EXPIRES_IN_S;
  return { accessToken, refreshToken, expiresAt: deps.now() + expiresIn * 1000 };
}

/** The pasted text "code#state" (the state and what follows a second "#" are optional). */
export function splitPastedCode(pasted: string): { code: string; state: string } {
  const parts = pasted.trim().split("#");
  return { code: parts[0], state: parts[1] ?? "" };
}

export class AnthropicAccountSignIn {
  private readonly deps: SignInDeps;
  private pending: PendingSignIn | null = null;
  /** Bumped by every sign-in and sign-out here, so a refresh that was under way then does not write over them. */
  private generation = 0;
  private refreshing: Promise<string | null> | null = null;

  constructor(deps: Partial<SignInDeps> = {}) {
    this.deps = signInDeps(deps);
  }

  /** Whether a sign-in begun in this window waits for its code. */
  hasPendingSignIn(): boolean {
    return this.pending !== null;
  }

  /** Starts a new sign-in (replacing any earlier one) and opens Anthropic's authorization page. */
  async beginAuthorization(): Promise<void> {
    const pending = { verifier: newCodeVerifier(), state: randomBase64URL(16) };
    this.pending = pending;
    const s = this.deps.settings();
    const query = new URLSearchParams([
      ["code", "true"],
      ["client_id", s.anthropicOAuthClientId],
      ["response_type", "code"],
      ["redirect_uri", anthropicRedirectURI(this.deps)],
      ["scope", ANTHROPIC_OAUTH_SCOPE],
      ["code_challenge", await codeChallenge(pending.verifier)],
      ["code_challenge_method", "S256"],
      ["state", pending.state],
    ]);
    await this.deps.openInBrowser(`${s.anthropicSignInURL}${AUTHORIZE_PATH}?${query}`);
  }

  /**
   * Exchanges the pasted code for tokens and writes the token file. A failure
   * keeps the pending sign-in, so the owner can paste again.
   */
  async completeAuthorization(pasted: string): Promise<void> {
    const pending = this.pending;
    if (!pending) throw new Error(START_FIRST_TEXT);
    const { code, state } = splitPastedCode(String(pasted ?? ""));
    if (code === "") throw new Error(EMPTY_CODE_TEXT);
    // The pasted state goes to the token endpoint, which checks it; it is not compared here.
    const record = await requestAnthropicToken(
      this.deps,
      {
        grant_type: "authorization_code",
        code,
        state: state !== "" ? state : pending.state,
        client_id: this.deps.settings().anthropicOAuthClientId,
        redirect_uri: anthropicRedirectURI(this.deps),
        code_verifier: pending.verifier,
      },
      [code, pending.verifier],
    );
    const p = this.deps.platform();
    const before = await readTokenFile(p);
    this.generation++;
    await writeTokenFile(p, record, before?.storedTexts);
    // A sign-in begun again meanwhile keeps its own pending state.
    if (this.pending === pending) this.pending = null;
  }

  /**
   * The access token to use now, refreshed first when it expires within two
   * minutes; null when signed out or when the refresh (or writing its result) fails.
   */
  async validAccessToken(): Promise<string | null> {
    const stored = await readTokenFile(this.deps.platform());
    if (!stored) return null;
    if (stored.record.expiresAt - this.deps.now() > REFRESH_MARGIN_MS) return stored.record.accessToken;
    // Calls of this window that find the token expiring share one refresh: the
    // endpoint may accept each refresh token only once.
    this.refreshing ??= this.refresh(stored.record.refreshToken, stored.storedTexts).finally(() => {
      this.refreshing = null;
    });
    return this.refreshing;
  }

  private async refresh(refreshToken: string, storedTexts: string[]): Promise<string | null> {
    const generation = this.generation;
    let record: AnthropicTokenRecord;
    try {
      record = await requestAnthropicToken(
        this.deps,
        { grant_type: "refresh_token", refresh_token: refreshToken, client_id: this.deps.settings().anthropicOAuthClientId },
        [refreshToken],
      );
    } catch {
      return null;
    }
    // Signed out or signed in afresh while the request ran: that choice stands.
    if (generation !== this.generation) return this.currentToken();
    try {
      await writeTokenFile(this.deps.platform(), record, storedTexts);
    } catch {
      return null;
    }
    return record.accessToken;
  }

  /** The stored token when it is still good for a while, without refreshing. */
  private async currentToken(): Promise<string | null> {
    const stored = await readTokenFile(this.deps.platform());
    return stored && stored.record.expiresAt - this.deps.now() > REFRESH_MARGIN_MS ? stored.record.accessToken : null;
  }

  /** Removes the token file; the pending sign-in is kept. Never fails. */
  async signOut(): Promise<void> {
    this.generation++;
    await removeTokenFile(this.deps.platform());
  }

  async statusDescription(): Promise<string> {
    return (await this.validAccessToken()) ? SIGNED_IN_TEXT : NOT_SIGNED_IN_STATUS;
  }
}

/** The sign-in of this window. */
export const AnthropicOAuth = new AnthropicAccountSignIn();
