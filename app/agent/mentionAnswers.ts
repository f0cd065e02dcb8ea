// An employee's answer when someone @mentions it in a task comment or in a
// chat message: an ordinary turn on a prompt that quotes the mention. Mentions
// of a busy or inactive employee are dropped; the mention stays where it was
// written.
import type { StoreApi } from "../store/storeTypes";
import { COMMENT_MENTION_REPLY_CHARS, buildChatMentionPrompt, buildCommentMentionPrompt } from "./mentionPrompts";
import { findEmployee, findTaskById, isStillCompany, taskKeyOf } from "./storeAccess";
import { runAgentTurn } from "./turn";
import { cutAtCharBoundary } from "./workspace";

function available(store: StoreApi, employeeId: string) {
  const s = store.getState();
  const employee = findEmployee(s.data, employeeId);
  if (!employee || employee.status !== "active" || s.busy[employeeId]) return undefined;
  return employee;
}

/**
 * Prompts the mentioned employee to act on a comment. When its turn leaves
 * the task untouched (no comment, nothing that writes history) its written
 * reply is posted on the task in its name, so a prose-only answer is not lost.
 */
export async function answerCommentMention(
  store: StoreApi,
  taskId: string,
  employeeId: string,
  author: string,
  text: string,
): Promise<void> {
  const s = store.getState();
  const task = findTaskById(s.data, taskId);
  const employee = available(store, employeeId);
  if (!task || !employee) return;
  const companyId = s.companyId;

  const taskKey = taskKeyOf(task, s.data.projects);
  const prompt = buildCommentMentionPrompt({
    author,
    text,
    taskKey,
    task,
    assigneeName: findEmployee(s.data, task.assigneeID)?.name ?? "nobody",
  });
  const before = task.comments.length + task.history.length;

  const outcome = await runAgentTurn(store, employee.id, prompt);

  if (!isStillCompany(store, companyId)) return;
  const after = findTaskById(store.getState().data, taskId);
  if (!after || after.comments.length + after.history.length > before) return;
  const reply = outcome.status === "replied" ? (outcome.reply ?? "") : "";
  if (reply !== "") store.getState().addComment(taskId, employee.name, cutAtCharBoundary(reply, COMMENT_MENTION_REPLY_CHARS));
}

/** Prompts the mentioned employee to act on a chat message. */
export async function answerChatMention(
  store: StoreApi,
  employeeId: string,
  author: string,
  text: string,
  chattingWith?: string | null,
): Promise<void> {
  const employee = available(store, employeeId);
  if (!employee) return;
  await runAgentTurn(store, employee.id, buildChatMentionPrompt(author, text, chattingWith));
}
