// One incoming text of the bot: pairing, the owner's commands, and chat with
// an employee. Only the paired chat is obeyed; every other chat learns only
// that the bot is taken. Commands are recognised by their beginning in lower
// case; their arguments are taken as typed. Replies go to the sending chat.
import { sameName } from "../store/records";
import { findTask, OWNER_AUTHOR, taskKeyOf } from "../store/model";
import { maskSecrets, MIN_MASKED_LENGTH } from "../store/secretMask";
import type { StoreApi } from "../store/storeTypes";
import { botWindow } from "./botState";
import { sendTelegram } from "./telegramApi";
import { chatWithEmployee } from "./telegramChat";
import {
  approvedReply,
  assignedReply,
  HELP_TEXT,
  inInbox,
  isOpen,
  noEmployeeNamedReply,
  rejectedReply,
  statusReply,
  talkingReply,
  taskListReply,
  teamReply,
  TEXTS,
} from "./telegramReplies";
import { platformOf, secretsOf, settingsOf, textSetting } from "./window";

/** The argument after a command word that must be followed by a blank; null when the text is not that command. */
function argumentOf(text: string, lower: string, word: string): string | null {
  if (!lower.startsWith(word) || !/^\s/.test(lower.slice(word.length))) return null;
  return text.slice(word.length).trim();
}

/** The text up to the first blank, and what follows that blank. */
function splitFirst(text: string): [string, string] {
  const m = /\s/.exec(text);
  return m ? [text.slice(0, m.index), text.slice(m.index + 1)] : [text, ""];
}

function employeeNamed(store: StoreApi, name: string) {
  if (name === "") return undefined;
  return store.getState().data.employees.find((e) => sameName(e.name, name));
}

function taskOf(store: StoreApi, reference: string) {
  const { tasks, projects } = store.getState().data;
  const task = findTask(reference, tasks, projects);
  return task ? { task, key: taskKeyOf(task, projects) } : undefined;
}

/** The paired chat's commands, first match wins. */
async function ownerCommand(store: StoreApi, text: string): Promise<string> {
  const lower = text.toLowerCase();
  const s = () => store.getState();

  if (lower.startsWith("/help") || lower.startsWith("/start")) return HELP_TEXT;
  if (lower.startsWith("/mute")) {
    s().updateSettings({ telegramMuted: true });
    return TEXTS.muted;
  }
  if (lower.startsWith("/unmute")) {
    s().updateSettings({ telegramMuted: false });
    return TEXTS.unmuted;
  }
  if (lower.startsWith("/status")) return statusReply(s().data, s().inboxCount());
  if (lower.startsWith("/team")) return teamReply(s().data.employees, s().busy);
  if (lower.startsWith("/inbox")) return taskListReply(s().data, inInbox);
  if (lower.startsWith("/tasks")) return taskListReply(s().data, isOpen);

  let arg = argumentOf(text, lower, "/approve");
  if (arg !== null) {
    const found = taskOf(store, arg);
    if (!found) return TEXTS.noMatchingTask;
    s().changeTaskStatus(found.task.id, "done", OWNER_AUTHOR, "Approved via Telegram");
    return approvedReply(found.key);
  }

  arg = argumentOf(text, lower, "/reject");
  if (arg !== null) {
    const [reference, feedback] = splitFirst(arg);
    const found = taskOf(store, reference);
    if (!found) return TEXTS.rejectUsage;
    if (feedback !== "") s().addComment(found.task.id, OWNER_AUTHOR, feedback);
    s().changeTaskStatus(found.task.id, "inProgress", OWNER_AUTHOR, "Sent back (Telegram)");
    s().startWorkIfPossible(found.task.id);
    return rejectedReply(found.key);
  }

  arg = argumentOf(text, lower, "/assign");
  if (arg !== null) {
    // Only the words between the first and the second blank name the employee.
    const [reference, rest] = splitFirst(arg);
    const [name] = splitFirst(rest);
    const found = taskOf(store, reference);
    const employee = employeeNamed(store, name);
    if (!found || !employee) return TEXTS.assignUsage;
    s().updateTask({ ...found.task, assigneeID: employee.id });
    s().startWorkIfPossible(found.task.id);
    return assignedReply(found.key, employee.name);
  }

  arg = argumentOf(text, lower, "/talk");
  if (arg !== null) {
    const employee = employeeNamed(store, arg);
    if (!employee) return noEmployeeNamedReply(arg);
    botWindow(store).chosenEmployeeId = employee.id;
    return talkingReply(employee.name);
  }

  const employeeId = botWindow(store).chosenEmployeeId ?? s().data.employees[0]?.id;
  if (!employeeId) return TEXTS.noEmployeesYet;
  return chatWithEmployee(store, employeeId, text);
}

/** What the bot answers a chat's text, after pairing and the paired-chat check. */
export async function replyToTelegram(store: StoreApi, chatId: string, text: string): Promise<string> {
  const paired = textSetting(settingsOf(store), "telegramChatID").trim();
  if (paired === "") {
    if (!text.toLowerCase().startsWith("/start")) return TEXTS.sendStart;
    store.getState().updateSettings({ telegramChatID: chatId });
    return TEXTS.paired;
  }
  if (chatId !== paired) return TEXTS.pairedElsewhere;
  return ownerCommand(store, text);
}

/**
 * Handles one incoming text and sends the reply. The reply leaves the
 * computer, so the company's keys and credentials (and the bot's own token)
 * are masked in it. Settles when the reply is sent; never fails.
 */
export async function handleTelegramMessage(store: StoreApi, token: string, chatId: string, text: string): Promise<void> {
  let reply: string;
  try {
    reply = await replyToTelegram(store, chatId, text);
  } catch (err) {
    // A store action refused: the owner's data is unchanged; keep the token and keys out of the log.
    const message = String((err as Error)?.message ?? err);
    console.error(`Telegram: a message could not be handled: ${maskSecrets(message, secretsWith(store, token))}`);
    return;
  }
  await sendTelegram(token, chatId, maskSecrets(reply, secretsWith(store, token)), { platform: platformOf(store) });
}

/** The company's secrets and the running bot's token, longest first. */
function secretsWith(store: StoreApi, token: string): string[] {
  let secrets: string[] = [];
  try {
    secrets = secretsOf(store);
  } catch {
    // no data: only the token
  }
  if (token.length >= MIN_MASKED_LENGTH && !secrets.includes(token)) secrets = [...secrets, token];
  return secrets.sort((a, b) => b.length - a.length);
}
