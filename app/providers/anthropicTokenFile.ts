// The Anthropic account's token file, one for the whole application:
// Ormex/claude-oauth.json in the data folder, compact JSON
// {"accessToken","refreshToken","expiresAt"}. The two tokens are held under the
// secrets service, as the company file holds its secrets; `expiresAt` is in
// clear. A file from an older version with the tokens in clear text is read as
// it is and protected at its next write.
import type { FsOptions, Platform } from "../platform/types";
import { isRecord } from "./signInWire";

export const TOKEN_FOLDER = "Ormex";
export const TOKEN_FILE_PATH = "Ormex/claude-oauth.json";

const APP_DATA: FsOptions = { baseDir: "appData" };

export interface AnthropicTokenRecord {
  accessToken: string;
  refreshToken: string;
  /** Milliseconds since 1970-01-01 UTC at which the access token expires. */
  expiresAt: number;
}

/** A record as read, with the stored texts of its tokens (to forget them once replaced). */
export interface StoredTokens {
  record: AnthropicTokenRecord;
  storedTexts: string[];
}

async function revealed(p: Platform, stored: unknown): Promise<string | null> {
  if (typeof stored !== "string" || stored === "") return null;
  return p.secrets.isProtected(stored) ? p.secrets.reveal(stored) : stored;
}

/** The file's record, or null when it is missing, unreadable, unparsable or cannot be revealed. Never fails. */
export async function readTokenFile(p: Platform): Promise<StoredTokens | null> {
  try {
    if (!(await p.fs.exists(TOKEN_FILE_PATH, APP_DATA))) return null;
    const parsed: unknown = JSON.parse(await p.fs.readTextFile(TOKEN_FILE_PATH, APP_DATA));
    if (!isRecord(parsed)) return null;
    const [accessToken, refreshToken] = await Promise.all([revealed(p, parsed.accessToken), revealed(p, parsed.refreshToken)]);
    if (!accessToken || !refreshToken) return null;
    // A missing or damaged expiry counts as expired, so the token is refreshed rather than trusted.
    const expiresAt = typeof parsed.expiresAt === "number" && Number.isFinite(parsed.expiresAt) ? parsed.expiresAt : 0;
    const storedTexts = [parsed.accessToken, parsed.refreshToken].filter(
      (t): t is string => typeof t === "string" && p.secrets.isProtected(t),
    );
    return { record: { accessToken, refreshToken, expiresAt }, storedTexts };
  } catch {
    return null;
  }
}

/**
 * Writes the whole record (atomically, through the file service), making the
 * folder first when it is missing. Fails with the file or secrets service's
 * error. The protected texts of `replaced` are forgotten once the new file is in place.
 */
export async function writeTokenFile(p: Platform, record: AnthropicTokenRecord, replaced: readonly string[] = []): Promise<void> {
  const [accessToken, refreshToken] = await Promise.all([p.secrets.protect(record.accessToken), p.secrets.protect(record.refreshToken)]);
  if (!(await p.fs.exists(TOKEN_FOLDER, APP_DATA))) await p.fs.mkdir(TOKEN_FOLDER, { ...APP_DATA, recursive: true });
  await p.fs.writeTextFile(TOKEN_FILE_PATH, JSON.stringify({ accessToken, refreshToken, expiresAt: record.expiresAt }), APP_DATA);
  await forget(p, replaced);
}

/** Removes the file and forgets its protected values; a missing file and every failure are ignored. */
export async function removeTokenFile(p: Platform): Promise<void> {
  let texts: string[] = [];
  try {
    const parsed: unknown = JSON.parse(await p.fs.readTextFile(TOKEN_FILE_PATH, APP_DATA));
    if (isRecord(parsed)) {
      texts = [parsed.accessToken, parsed.refreshToken].filter((t): t is string => typeof t === "string" && p.secrets.isProtected(t));
    }
  } catch {
    // missing or damaged: nothing protected to forget
  }
  try {
    await p.fs.remove(TOKEN_FILE_PATH, APP_DATA);
  } catch {
    // already gone; or still there, and its values must stay readable
    return;
  }
  await forget(p, texts);
}

async function forget(p: Platform, texts: readonly string[]): Promise<void> {
  await Promise.all(texts.map((t) => p.secrets.remove(t).catch(() => undefined)));
}
