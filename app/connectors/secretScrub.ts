// Keeps a connector's secrets out of the texts we store and show: error
// texts can carry what a server or a local program echoed back (a local
// server's error output often names the key it was given).
import { connectorSecretValues, MIN_MASKED_LENGTH } from "../store/secretMask";
import type { ConnectorRecord } from "../store/model";

const MASK = "•••";

/** The secret values a connector holds, longest first, so a secret that contains another is masked whole. */
export function connectorSecrets(connector: ConnectorRecord | undefined | null): string[] {
  const out = new Set<string>();
  for (const v of connectorSecretValues(connector)) {
    const trimmed = v.trim();
    // Shorter values are too likely to occur by chance in an ordinary text.
    if (trimmed.length >= MIN_MASKED_LENGTH) out.add(trimmed);
  }
  return [...out].sort((a, b) => b.length - a.length);
}

export function scrubSecrets(text: string, secrets: readonly string[]): string {
  let out = text;
  for (const s of secrets) if (out.includes(s)) out = out.split(s).join(MASK);
  return out;
}
