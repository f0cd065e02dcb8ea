// Keeps the owner's keys and service credentials out of texts that leave the
// window (desktop, Telegram and ntfy notices). A command line waiting for
// approval may well carry a token; the notice shows it masked.
import { parseServiceCredentials, secretSettingKeys, type CompanyData } from "./model";

export const SECRET_MASK = "••••••";

/**
 * Values shorter than this are not masked: they cannot be told apart from
 * ordinary words and numbers ("PORT=8080"), and real keys are far longer.
 */
export const MIN_MASKED_LENGTH = 6;

/** Every secret value the company holds: provider keys, the bot token, service-credential values, connector secrets. */
export function secretValuesOf(data: Pick<CompanyData, "settings" | "connectors">): string[] {
  const values: string[] = [];
  const settings = data.settings ?? {};
  for (const key of secretSettingKeys) {
    const value = settings[key];
    if (typeof value !== "string") continue;
    if (key === "serviceCredentials") values.push(...Object.values(parseServiceCredentials(value)));
    else values.push(value);
  }
  for (const c of data.connectors ?? []) {
    values.push(c.oauthClientSecret, c.auth?.clientSecret as string, c.auth?.accessToken as string, c.auth?.refreshToken as string);
  }
  const unique = new Set<string>();
  for (const v of values) {
    if (typeof v !== "string") continue;
    const trimmed = v.trim();
    if (trimmed.length >= MIN_MASKED_LENGTH) unique.add(trimmed);
  }
  // Longest first, so a secret that contains another is masked whole.
  return [...unique].sort((a, b) => b.length - a.length);
}

/** The text with every secret value replaced by the mask. */
export function maskSecrets(text: string, secrets: readonly string[]): string {
  let out = text;
  for (const s of secrets) {
    if (out.includes(s)) out = out.split(s).join(SECRET_MASK);
  }
  return out;
}
