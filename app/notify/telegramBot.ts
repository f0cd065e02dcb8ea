// The window's Telegram bot: it long-polls the Bot API for the company the
// window shows and hands every text message to handleTelegramMessage, one at
// a time. Exactly one poll loop is current per window: a start or a stop makes
// every earlier loop end, its request or pause is cut short, and an answer it
// still gets is dropped.
import type { StoreApi } from "../store/storeTypes";
import { botWindow, type BotWindow, type PollLoop } from "./botState";
import { handleTelegramMessage } from "./telegramCommands";
import { BAD_TOKEN_STATUS, connectedStatus, OFF_STATUS } from "./telegramReplies";
import { telegramAPI } from "./telegramApi";
import { nowOf, platformOf, settingsOf, textSetting, timersOf } from "./window";

/** How long Telegram holds a poll when nothing is waiting, in seconds. */
export const POLL_TIMEOUT_SECONDS = 25;

export const telegramTiming = {
  /** Pause after a poll that failed or was refused. */
  retryPauseMs: 3000,
};

/** Tests: shorter pauses. Returns the function that puts the old values back. */
export function setTelegramTiming(values: Partial<typeof telegramTiming>): () => void {
  const old = { ...telegramTiming };
  Object.assign(telegramTiming, values);
  return () => void Object.assign(telegramTiming, old);
}

/**
 * A restart with the same token goes on from where the last loop stopped, so
 * updates handled just before it are not handled again (Telegram confirms
 * them only with the next poll). Telegram numbers updates afresh, at random,
 * after a week without any, so an old position is not trusted.
 */
const RESUME_WITHIN_MS = 24 * 3600 * 1000;

/** Passes a status text to the window's status listener. */
export function reportTelegramStatus(store: StoreApi, text: string): void {
  const listener = botWindow(store).listener;
  if (!listener) return;
  try {
    listener(text);
  } catch {
    // the listener's own failure
  }
}

/** Sets the one listener of the window's status texts; returns its removal. */
export function onTelegramStatus(store: StoreApi, listener: (status: string) => void): () => void {
  const w = botWindow(store);
  w.listener = listener;
  return () => {
    if (w.listener === listener) w.listener = null;
  };
}

/** Whether the window's bot runs, and with which token. */
export function telegramBotToken(store: StoreApi): string | null {
  return botWindow(store).current?.token ?? null;
}

/** Ends the current loop without a word, keeping its position for a restart. */
function endLoop(store: StoreApi, w: BotWindow): void {
  const loop = w.current;
  if (!loop) return;
  w.current = null;
  w.resume = { token: loop.token, offset: loop.offset, at: nowOf(store).getTime() };
  loop.abort.abort();
}

function startOffset(store: StoreApi, w: BotWindow, token: string): number {
  const r = w.resume;
  w.resume = null;
  if (!r || r.token !== token) return 0;
  return nowOf(store).getTime() - r.at < RESUME_WITHIN_MS ? r.offset : 0;
}

function pause(store: StoreApi, ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) return resolve();
    const timers = timersOf(store);
    const done = () => {
      timers.clearTimeout(handle);
      signal.removeEventListener("abort", done);
      resolve();
    };
    const handle = timers.setTimeout(done, ms);
    signal.addEventListener("abort", done, { once: true });
  });
}

interface TextMessage {
  chatId: string;
  text: string;
}

/** The chat and text of an update that is a text message; null for every other kind. */
function textMessageOf(update: Record<string, unknown>): TextMessage | null {
  const message = update.message as { chat?: { id?: unknown }; text?: unknown } | undefined;
  if (!message || typeof message !== "object" || typeof message.text !== "string") return null;
  const id = message.chat?.id;
  if (typeof id !== "number" || !Number.isSafeInteger(id)) return null;
  return { chatId: String(id), text: message.text.trim() };
}

/** The poll loop: runs while it is the window's current loop. */
async function pollTelegram(store: StoreApi, w: BotWindow, loop: PollLoop): Promise<void> {
  const current = () => w.current === loop;
  const platform = platformOf(store);
  while (current()) {
    const answer = await telegramAPI(
      loop.token,
      "getUpdates",
      { offset: loop.offset, timeout: POLL_TIMEOUT_SECONDS },
      { platform, signal: loop.abort.signal },
    );
    if (!current()) return;
    if (answer?.ok !== true || !Array.isArray(answer.result)) {
      await pause(store, telegramTiming.retryPauseMs, loop.abort.signal);
      continue;
    }
    for (const update of answer.result as unknown[]) {
      if (!current()) return;
      if (typeof update !== "object" || update === null) continue;
      const id = (update as { update_id?: unknown }).update_id;
      if (typeof id !== "number" || !Number.isSafeInteger(id) || id < loop.offset) continue;
      loop.offset = id + 1;
      const message = textMessageOf(update as Record<string, unknown>);
      if (message) await handleTelegramMessage(store, loop.token, message.chatId, message.text);
    }
  }
}

/**
 * Starts the bot with a token (blanks already removed): ends any running
 * loop, asks Telegram who the bot is and reports "✓ Connected as @<name>" or
 * "⚠️ Bad token", then polls. Resolves once the status is reported (or the
 * start was overtaken by another start or a stop); the loop goes on alone.
 */
export function startTelegramBot(store: StoreApi, token: string): Promise<void> {
  const w = botWindow(store);
  endLoop(store, w);
  const loop: PollLoop = { token, offset: startOffset(store, w, token), abort: new AbortController() };
  w.current = loop;

  let reported: () => void = () => undefined;
  const statusReported = new Promise<void>((resolve) => (reported = resolve));
  const run = (async () => {
    try {
      const me = await telegramAPI(token, "getMe", {}, { platform: platformOf(store), signal: loop.abort.signal });
      // A late answer of an overtaken start must not overwrite the newer status.
      if (w.current !== loop) return;
      const username = (me?.result as { username?: unknown } | undefined)?.username;
      reportTelegramStatus(store, me?.ok === true ? connectedStatus(String(username ?? "")) : BAD_TOKEN_STATUS);
      reported();
      await pollTelegram(store, w, loop);
    } catch (err) {
      // Only a fault of our own ends up here; the loop ends and the bot reads as stopped.
      if (w.current === loop) w.current = null;
      console.error("Telegram: the poll loop stopped:", (err as Error)?.name ?? "error");
    } finally {
      reported();
    }
  })();
  w.live.add(run);
  void run.finally(() => w.live.delete(run));
  return statusReported;
}

/** Stops the bot and reports "Off". A request in flight is cut short and its answer dropped. */
export function stopTelegramBot(store: StoreApi): void {
  endLoop(store, botWindow(store));
  reportTelegramStatus(store, OFF_STATUS);
}

/**
 * Brings the bot in line with the shown company's settings: it runs when
 * Telegram is on and the token (without surrounding blanks) is not empty.
 */
export function syncTelegramBot(store: StoreApi): Promise<void> | void {
  const settings = settingsOf(store);
  const token = textSetting(settings, "telegramBotToken").trim();
  const shouldRun = settings.telegramEnabled === true && token !== "";
  const running = botWindow(store).current;
  if (shouldRun && (!running || running.token !== token)) return startTelegramBot(store, token);
  if (!shouldRun && running) stopTelegramBot(store);
}

/**
 * Ends the window's bot without a status (the window is going) and settles
 * when every loop, including a message being handled, has ended.
 */
export async function disposeTelegramBot(store: StoreApi): Promise<void> {
  const w = botWindow(store);
  endLoop(store, w);
  await telegramBotIdle(store);
}

/** Settles when no loop of the window is left running (a stopped loop finishes the message it was handling). */
export async function telegramBotIdle(store: StoreApi): Promise<void> {
  const w = botWindow(store);
  while (w.live.size > 0) await Promise.all([...w.live]);
}
