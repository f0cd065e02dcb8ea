// The notices' and the Telegram bot's part of the company store's hooks, so the
// store reaches them without importing them.
import type { StoreHooks } from "../store/hooks";
import { notifyAll } from "./notices";
import { onTelegramStatus, syncTelegramBot } from "./telegramBot";

export const notifyHooks: Pick<StoreHooks, "notifyAll" | "syncTelegramBot" | "onTelegramStatus"> = {
  notifyAll,
  syncTelegramBot,
  onTelegramStatus,
};
