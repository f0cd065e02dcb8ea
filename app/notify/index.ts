// Owner notices (desktop, Telegram, ntfy) and the Telegram bot.
export { notifyHooks } from "./install";
export { deliverNotice, notifyAll, notifyTelegram } from "./notices";
export { desktopPermission, notifyDesktop } from "./desktop";
export { NTFY_MESSAGE_BYTES, ntfyMessageText, ntfyTopicPath, postToNtfy } from "./ntfy";
export { headerText } from "./headerText";
export { isSendableToken, sendTelegram, telegramAPI, type TelegramAnswer, type TelegramCallOptions } from "./telegramApi";
export { messageParts, TELEGRAM_TEXT_LIMIT } from "./messageParts";
export {
  disposeTelegramBot,
  onTelegramStatus,
  POLL_TIMEOUT_SECONDS,
  reportTelegramStatus,
  setTelegramTiming,
  startTelegramBot,
  stopTelegramBot,
  syncTelegramBot,
  telegramBotIdle,
  telegramBotToken,
  telegramTiming,
} from "./telegramBot";
export { handleTelegramMessage, replyToTelegram } from "./telegramCommands";
export { chatWithEmployee } from "./telegramChat";
export { HELP_TEXT } from "./telegramReplies";
