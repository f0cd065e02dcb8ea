// Keeps the owner's keys and service credentials out of texts that leave the
// window (desktop, Telegram and ntfy notices). A command line waiting for
// approval may well carry a token; the notice shows it masked.
import { parseServiceCredentials, secretSettingKeys, type CompanyData, type ConnectorRecord } from "./model";

export const SECRET_MASK = "••••••";

/**
 * Values shorter than this are not masked: they cannot be told apart from
 * ordinary words and numbers ("PORT=8080"), and real keys are far longer.
 */
export const MIN_MASKED_LENGTH = 6;

/**
 * The secret values of one connector: its client secret, its sign-in tokens,
 * and every custom header and environment value (an API key typed into a
 * header or a variable is as secret as a token); for a header of the form
 * "Bearer <token>" the token alone too, since it may be echoed without the word.
 */
export function connectorSecretValues(c: Partial<ConnectorRecord> | null | undefined): string[] {
  if (!c) return [];
  const values: unknown[] = [c.oauthClientSecret, c.auth?.clientSecret, c.auth?.accessToken, c.auth?.refreshToken];
  for (const value of Object.values(c.headers ?? {})) {
    values.push(value);
    const bearer = typeof value === "string" ? /^\s*bearer\s+(\S+)\s*$/i.exec(value) : null;
    if (bearer) values.push(bearer[1]);
  }
  values.push(...Object.values(c.env ?? {}));
  return values.filter((v): v is string => typeof v === "string");
}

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
  for (const c of data.connectors ?? []) values.push(...connectorSecretValues(c));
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
