// Keeps a connector's secrets out of the texts we store and show: error
// texts can carry what a server or a local program echoed back (a local
// server's error output often names the key it was given).
import type { ConnectorRecord } from "../store/model";

const MASK = "•••";
/** Shorter values are too likely to occur by chance in an ordinary text. */
const MIN_SECRET_CHARS = 6;
const SECRET_NAME = /auth|token|secret|key|password|passwd|pwd|cookie|credential|session|bearer|pat$/i;

/** The secret values a connector holds: its tokens, client secrets and secret-looking headers and variables. */
export function connectorSecrets(connector: ConnectorRecord | undefined | null): string[] {
  if (!connector) return [];
  const values = [connector.oauthClientSecret, connector.auth?.clientSecret, connector.auth?.accessToken, connector.auth?.refreshToken];
  for (const [name, value] of Object.entries(connector.headers ?? {})) if (SECRET_NAME.test(name)) values.push(value);
  for (const [name, value] of Object.entries(connector.env ?? {})) if (SECRET_NAME.test(name)) values.push(value);
  const out = new Set<string>();
  for (const v of values) {
    if (typeof v !== "string") continue;
    const trimmed = v.trim();
    if (trimmed.length >= MIN_SECRET_CHARS) out.add(trimmed);
    // "Bearer <token>" in a header: the token alone may be echoed too.
    const bearer = /^bearer\s+(\S+)$/i.exec(trimmed);
    if (bearer && bearer[1].length >= MIN_SECRET_CHARS) out.add(bearer[1]);
  }
  // Longest first, so a secret that contains another is masked whole.
  return [...out].sort((a, b) => b.length - a.length);
}

export function scrubSecrets(text: string, secrets: readonly string[]): string {
  let out = text;
  for (const s of secrets) if (out.includes(s)) out = out.split(s).join(MASK);
  return out;
}
