// The wire of the sign-in token endpoints: a JSON POST whose answer is read as
// text. Failure texts reach the owner's screen, so every secret this request
// sent (an authorization code, a verifier, a refresh token) is masked in
// whatever part of the answer they quote.
import type { Platform } from "../platform/types";

export interface TextAnswer {
  status: number;
  text: string;
}

export const MASK = "•••";

export async function postJSONForText(p: Platform, url: string, body: Record<string, string>): Promise<TextAnswer> {
  const response = await p.http.fetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return { status: response.status, text: await response.text() };
}

export function isSuccess(status: number): boolean {
  return status >= 200 && status <= 299;
}

/** The text with every non-empty secret replaced by a mask. */
export function maskSecrets(text: string, secrets: readonly string[]): string {
  let out = text;
  for (const s of secrets) if (s) out = out.split(s).join(MASK);
  return out;
}

/** The first `n` characters of an answer, secrets masked first so that a cut cannot leave part of one. */
export function answerExcerpt(text: string, n: number, secrets: readonly string[]): string {
  return maskSecrets(text, secrets).slice(0, n);
}

/** The answer as JSON; a text that is not fails with the JSON reader's own message (secrets masked). */
export function parseAnswer(text: string, secrets: readonly string[]): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch (e) {
    throw new Error(maskSecrets(e instanceof Error ? e.message : String(e), secrets));
  }
}

export function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}
