// What waits for the owner: blocked tasks, tasks in review, unread chats.
import { OWNER_AUTHOR, type EmployeeRecord, type TaskComment, type TaskRecord } from "../../store/model";
import type { StoreApi } from "../../store/storeTypes";
import { byProjectFilter } from "../tasks/taskBoard";

export type InboxKind = "all" | "input" | "review" | "messages";

export interface InboxContents {
  input: TaskRecord[];
  review: TaskRecord[];
  unread: { employee: EmployeeRecord; count: number }[];
}

/** The three sections after the filters; the unread chats ignore the project filter. */
export function inboxContents(
  tasks: readonly TaskRecord[],
  employees: readonly EmployeeRecord[],
  unread: Record<string, number>,
  kind: InboxKind,
  projectFilter: string,
): InboxContents {
  const scoped = byProjectFilter(tasks, projectFilter);
  const shows = (k: Exclude<InboxKind, "all">) => kind === "all" || kind === k;
  return {
    input: shows("input") ? scoped.filter((t) => t.status === "blocked") : [],
    review: shows("review") ? scoped.filter((t) => t.status === "review") : [],
    unread: shows("messages")
      ? employees.filter((e) => (unread[e.id] ?? 0) > 0).map((employee) => ({ employee, count: unread[employee.id] }))
      : [],
  };
}

/** The newest comment that asks the owner ("🙋 …"). */
export function latestQuestion(task: TaskRecord): TaskComment | undefined {
  for (let i = task.comments.length - 1; i >= 0; i--) if (task.comments[i].text.startsWith("🙋")) return task.comments[i];
  return undefined;
}

export const REVIEW_PREVIEW = 200;

export function unblock(store: StoreApi, taskId: string): void {
  store.getState().changeTaskStatus(taskId, "inProgress", OWNER_AUTHOR, "Unblocked");
  store.getState().startWorkIfPossible(taskId);
}

export function approve(store: StoreApi, taskId: string): void {
  store.getState().changeTaskStatus(taskId, "done", OWNER_AUTHOR, "Approved — review passed");
}

export function requestChanges(store: StoreApi, taskId: string): void {
  store.getState().changeTaskStatus(taskId, "inProgress", OWNER_AUTHOR, "Sent back from review");
  store.getState().startWorkIfPossible(taskId);
}
