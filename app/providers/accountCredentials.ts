// Account-mode credentials. The model calls read them through these two
// functions only. By default they come from the account sign-ins: the
// Anthropic account's token file and the Codex command-line tool's credential
// file. setAccountCredentialSource replaces them (tests); `null` leaves no
// account credential, so account mode raises its missing-key error.
import { AnthropicOAuth } from "./anthropicAccount";
import { OpenAIAccountAuth } from "./codexCredentials";

export interface AccountCredentialSource {
  /** A valid access token of the signed-in Anthropic account (refreshed when needed), or nothing. */
  anthropicAccessToken(): Promise<string | null | undefined>;
  /** The OpenAI key found in the Codex command-line tool's credential file, or nothing. */
  openaiAccountKey(): Promise<string | null | undefined>;
}

const none = async (): Promise<null> => null;

/** The credentials of the account sign-ins, read afresh at every call. */
export const signInCredentialSource: AccountCredentialSource = Object.freeze({
  anthropicAccessToken: () => AnthropicOAuth.validAccessToken(),
  openaiAccountKey: () => OpenAIAccountAuth.resolveKey(),
});

let source: AccountCredentialSource = signInCredentialSource;

/** Replaces the credential sources; members not given keep their current source. `null` removes all. */
export function setAccountCredentialSource(next: Partial<AccountCredentialSource> | null): void {
  source = next
    ? {
        anthropicAccessToken: next.anthropicAccessToken ?? source.anthropicAccessToken,
        openaiAccountKey: next.openaiAccountKey ?? source.openaiAccountKey,
      }
    : { anthropicAccessToken: none, openaiAccountKey: none };
}

// A source that fails counts as signed out: the call then reports the
// missing sign-in instead of an unrelated file or network error.
async function ask(get: () => Promise<string | null | undefined>): Promise<string> {
  try {
    const value = await get();
    return typeof value === "string" ? value.trim() : "";
  } catch {
    return "";
  }
}

/** The Anthropic account's access token, or "" when not signed in. */
export function anthropicAccountToken(): Promise<string> {
  return ask(source.anthropicAccessToken);
}

/** The OpenAI account key, or "" when none is found. */
export function openaiAccountKey(): Promise<string> {
  return ask(source.openaiAccountKey);
}
