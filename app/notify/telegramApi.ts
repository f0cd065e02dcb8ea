// The Telegram Bot API as the bot and the notices use it: one POST of a JSON
// body to "/bot<token>/<method>" through the host's HTTP service. Telegram
// reports its own errors in the JSON ("ok": false), so the answer is returned
// whatever the status; a request that fails, or an answer that is not JSON,
// gives null. Nothing here raises, and no failure text is kept: such texts
// name the address, and the address holds the token.
import { buildSettings } from "../buildSettings";
import { platform as installedPlatform } from "../platform";
import type { Platform } from "../platform/types";
import { messageParts } from "./messageParts";

/** The Bot API's answer envelope. */
export interface TelegramAnswer {
  ok?: unknown;
  result?: unknown;
  description?: unknown;
  error_code?: unknown;
  [key: string]: unknown;
}

export interface TelegramCallOptions {
  /** The window's host services (default: the installed platform). */
  platform?: Platform;
  /** Aborts the request (a stopped bot's long poll). */
  signal?: AbortSignal;
}

/**
 * Bot tokens are "<digits>:<letters, digits, _ and ->". Anything else in the
 * address's path could change which path is asked for ("/", "?", "#", ".."),
 * and Telegram would refuse it anyway, so such a token is never sent.
 */
export function isSendableToken(token: string): boolean {
  return /^[A-Za-z0-9:_-]+$/.test(token);
}

export async function telegramAPI(
  token: string,
  method: string,
  body: Record<string, unknown>,
  opts: TelegramCallOptions = {},
): Promise<TelegramAnswer | null> {
  try {
    if (!isSendableToken(token)) return null;
    const p = opts.platform ?? installedPlatform();
    const res = await p.http.fetch(`${buildSettings().telegramApiURL}/bot${token}/${method}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
      signal: opts.signal,
    });
    const text = await res.text();
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? (parsed as TelegramAnswer) : null;
  } catch {
    return null;
  }
}

/**
 * Sends a plain text to a chat; the answer is ignored. A text longer than one
 * Telegram message goes out as several, in order.
 */
export async function sendTelegram(token: string, chatId: string, text: string, opts: TelegramCallOptions = {}): Promise<void> {
  for (const part of messageParts(text)) {
    await telegramAPI(token, "sendMessage", { chat_id: chatId, text: part }, opts);
  }
}
