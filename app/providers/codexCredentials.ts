// The OpenAI account mode borrows the API key that the Codex command-line tool
// keeps in ~/.codex/auth.json. The file is only ever read, afresh at every call,
// so a `codex login` or logout in a terminal applies at the next model call.
import { platform } from "../platform";
import type { Platform } from "../platform/types";
import { isRecord } from "./signInWire";

export const CODEX_AUTH_PATH = ".codex/auth.json";

export const NO_CODEX_LOGIN_STATUS = "✗ No Codex login found — run `codex login` in a terminal, or use an API key.";

export function codexSignedInStatus(key: string): string {
  return `✓ Signed in via Codex CLI (key …${key.slice(-4)})`;
}

export class CodexCredentials {
  constructor(private readonly platformOf: () => Platform = platform) {}

  /** The "OPENAI_API_KEY" of the Codex credential file, or null (missing, unreadable, not JSON, no key). Never fails. */
  async resolveKey(): Promise<string | null> {
    try {
      // Read at once rather than asked whether it exists first: the file
      // service admits only this read in the home folder, not an existence test.
      const parsed: unknown = JSON.parse(await this.platformOf().fs.readTextFile(CODEX_AUTH_PATH, { baseDir: "home" }));
      const key = isRecord(parsed) ? parsed.OPENAI_API_KEY : undefined;
      return typeof key === "string" && key.trim() !== "" ? key : null;
    } catch {
      return null;
    }
  }

  async statusDescription(): Promise<string> {
    const key = await this.resolveKey();
    return key ? codexSignedInStatus(key.trim()) : NO_CODEX_LOGIN_STATUS;
  }
}

/** The OpenAI account credentials of this window. */
export const OpenAIAccountAuth = new CodexCredentials();
