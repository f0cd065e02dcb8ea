// Installs the notices and the Telegram bot into the company store's seam, so
// the store reaches them without importing them.
import { installStoreHooks, type StoreHooks } from "../store/hooks";
import { notifyAll } from "./notices";
import { onTelegramStatus, syncTelegramBot } from "./telegramBot";

export const notifyHooks: Pick<StoreHooks, "notifyAll" | "syncTelegramBot" | "onTelegramStatus"> = {
  notifyAll,
  syncTelegramBot,
  onTelegramStatus,
};

export function installNotifyHooks(): void {
  installStoreHooks(notifyHooks);
}
