// OpenRouter sign-in: OpenRouter's authorization page sends the browser back to
// the program's deep link zozaredu://openrouter?code=…, and the code is
// exchanged (with the PKCE verifier) for an OpenRouter API key. The verifier
// lives in the memory of the window that began the sign-in, so only that
// window can finish it; the caller stores the key as the company's `openrouterKey`.
import { codeChallenge, newCodeVerifier } from "./pkce";
import { signInDeps, type SignInDeps } from "./signInDeps";
import { answerExcerpt, isRecord, isSuccess, parseAnswer, postJSONForText } from "./signInWire";

export const OPENROUTER_CALLBACK_URL = "zozaredu://openrouter";
export const OPENROUTER_AUTH_PATH = "/auth";
export const OPENROUTER_KEYS_PATH = "/api/v1/auth/keys";

export const NO_CODE_TEXT = "OpenRouter callback had no code.";
export const NOT_STARTED_TEXT = "OpenRouter sign-in wasn't started from this session — try again.";
export const NO_KEY_TEXT = "OpenRouter returned no key.";

const FAILED_PREFIX = "OpenRouter key exchange failed: ";

/** Whether a deep link is the OpenRouter sign-in's callback. */
export function isOpenRouterCallback(url: string): boolean {
  return typeof url === "string" && url.startsWith(OPENROUTER_CALLBACK_URL);
}

function codeOf(url: string): string {
  try {
    return new URL(url).searchParams.get("code") ?? "";
  } catch {
    return "";
  }
}

export class OpenRouterKeyExchange {
  readonly callbackURL = OPENROUTER_CALLBACK_URL;
  private readonly deps: SignInDeps;
  private verifier: string | null = null;
  /** The code being exchanged now: the same link delivered again meanwhile must not be exchanged twice. */
  private exchanging: string | null = null;

  constructor(deps: Partial<SignInDeps> = {}) {
    this.deps = signInDeps(deps);
  }

  /** Whether a sign-in begun in this window waits for its callback. */
  hasPendingSignIn(): boolean {
    return this.verifier !== null;
  }

  /** Starts a new sign-in (replacing any earlier one) and opens OpenRouter's authorization page. */
  async beginAuthorization(): Promise<void> {
    const verifier = newCodeVerifier();
    this.verifier = verifier;
    const query = new URLSearchParams([
      ["callback_url", this.callbackURL],
      ["code_challenge", await codeChallenge(verifier)],
      ["code_challenge_method", "S256"],
    ]);
    await this.deps.openInBrowser(`${this.deps.settings().openrouterURL}${OPENROUTER_AUTH_PATH}?${query}`);
  }

  /**
   * Exchanges the callback's code for an API key and returns the key. A
   * failure keeps the pending verifier, so a later callback can still succeed.
   */
  async handleCallback(url: string): Promise<string> {
    const code = codeOf(url);
    if (code === "") throw new Error(NO_CODE_TEXT);
    const verifier = this.verifier;
    if (verifier === null || this.exchanging === code) throw new Error(NOT_STARTED_TEXT);
    this.exchanging = code;
    try {
      const secrets = [code, verifier];
      const answer = await postJSONForText(this.deps.platform(), this.deps.settings().openrouterURL + OPENROUTER_KEYS_PATH, {
        code,
        code_verifier: verifier,
        code_challenge_method: "S256",
      });
      if (!isSuccess(answer.status)) throw new Error(FAILED_PREFIX + answerExcerpt(answer.text, 200, secrets));
      const json = parseAnswer(answer.text, secrets);
      const key = isRecord(json) ? json.key : undefined;
      if (typeof key !== "string" || key === "") throw new Error(NO_KEY_TEXT);
      // A sign-in begun again meanwhile keeps its own verifier.
      if (this.verifier === verifier) this.verifier = null;
      return key;
    } finally {
      if (this.exchanging === code) this.exchanging = null;
    }
  }
}

/** The OpenRouter sign-in of this window. */
export const OpenRouterOAuth = new OpenRouterKeyExchange();
