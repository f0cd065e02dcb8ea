// A plain message from the paired chat is a chat message to an employee: one
// agent turn, as if typed in the app, and the reply is what that turn added.
import { isStillCompany } from "../store/binding";
import type { ChatMessage } from "../store/model";
import type { StoreApi } from "../store/storeTypes";
import { TEXTS } from "./telegramReplies";
import { hooksOf } from "./window";

function chatOf(store: StoreApi, employeeId: string): readonly ChatMessage[] {
  return store.getState().data.conversations[employeeId] ?? [];
}

/**
 * Runs one turn of the employee on the text and returns the text of the last
 * assistant message that this turn added, or "(no reply)" when it added none
 * (the employee was busy, paused or gone, the turn failed or was stopped, or
 * the window moved to another company meanwhile).
 */
export async function chatWithEmployee(store: StoreApi, employeeId: string, text: string): Promise<string> {
  const companyId = store.getState().companyId;
  const before = new Set(chatOf(store, employeeId).map((m) => m.id));
  try {
    await hooksOf(store).runAgentTurn(store, employeeId, text);
  } catch {
    return TEXTS.noReply;
  }
  if (!isStillCompany(store, companyId)) return TEXTS.noReply;
  const added = chatOf(store, employeeId).filter((m) => !before.has(m.id));
  // The turn's own messages begin with this text and end where the next turn's
  // begin (the employee's queued work starts as soon as this turn ends); a turn
  // that found the employee busy added nothing.
  const start = added.findIndex((m) => m.role === "user" && m.text === text);
  if (start < 0) return TEXTS.noReply;
  let reply: string = TEXTS.noReply;
  for (const m of added.slice(start + 1)) {
    if (m.role === "user") break;
    if (m.role === "assistant" && m.text.trim() !== "") reply = m.text;
  }
  return reply;
}
