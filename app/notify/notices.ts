// A notice to the owner on all three channels at once: the desktop, the paired
// Telegram chat and ntfy. Every channel is best effort and nobody waits for
// delivery. Notices leave the computer, so every key and credential of the
// company is masked in them here, whoever made them.
import { maskSecrets } from "../store/secretMask";
import type { StoreApi } from "../store/storeTypes";
import { notifyDesktop } from "./desktop";
import { postToNtfy } from "./ntfy";
import { sendTelegram } from "./telegramApi";
import { platformOf, secretsOf, settingsOf, textSetting } from "./window";

/** Sends "<title>\n<body>" to the paired chat when Telegram is on, not muted, paired and has a token. */
export async function notifyTelegram(store: StoreApi, title: string, body: string): Promise<void> {
  try {
    const settings = settingsOf(store);
    if (settings.telegramEnabled !== true || settings.telegramMuted === true) return;
    const chatId = textSetting(settings, "telegramChatID");
    const token = textSetting(settings, "telegramBotToken").trim();
    if (chatId === "" || token === "") return;
    await sendTelegram(token, chatId, `${title}\n${body}`, { platform: platformOf(store) });
  } catch {
    // best effort
  }
}

/** The three sends of one notice, side by side, masked; settles when all three have. */
export function deliverNotice(store: StoreApi, title: string, body: string): Promise<void> {
  let secrets: string[] = [];
  try {
    secrets = secretsOf(store);
  } catch {
    // no data yet: nothing to mask
  }
  const t = maskSecrets(title, secrets);
  const b = maskSecrets(body, secrets);
  return Promise.all([notifyDesktop(store, t, b), notifyTelegram(store, t, b), postToNtfy(store, t, b)]).then(() => undefined);
}

/** Starts one notice on every channel and returns at once. Never fails. */
export function notifyAll(store: StoreApi, title: string, body: string): Promise<void> {
  try {
    void deliverNotice(store, title, body);
  } catch {
    // best effort
  }
  return Promise.resolve();
}
