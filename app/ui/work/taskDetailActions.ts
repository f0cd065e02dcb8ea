// What the task detail panel's controls do, apart from the view.
import { OWNER_AUTHOR, type TaskRecord } from "../../store/model";
import type { StoreApi } from "../../store/storeTypes";
import { fileNameOf } from "./format";
import { platformOf } from "./storeAccess";

/** A new assignee (or none): no history line; a chosen employee is asked to start, even the one it already had. */
export function assignTask(store: StoreApi, task: TaskRecord, assigneeID: string | null): void {
  patchTask(store, task.id, { assigneeID });
  if (assigneeID) store.getState().startWorkIfPossible(task.id);
}

/** Adds the owner's comment; blank text does nothing. Returns whether it was sent. */
export function sendComment(store: StoreApi, taskId: string, text: string): boolean {
  const trimmed = text.trim();
  if (trimmed === "") return false;
  store.getState().addComment(taskId, OWNER_AUTHOR, trimmed);
  return true;
}

/** The paths a file dialog answered: a list, one path, or nothing when cancelled. */
export function pickedPaths(answer: unknown): string[] {
  if (Array.isArray(answer)) return answer.filter((p): p is string => typeof p === "string" && p !== "");
  return typeof answer === "string" && answer !== "" ? [answer] : [];
}

/** Asks for files and attaches each as an input of the owner's; a cancelled or failed dialog does nothing. */
export async function attachFiles(store: StoreApi, taskId: string): Promise<void> {
  let answer: unknown = null;
  try {
    answer = await platformOf(store).dialog.open({ title: "Attach files", multiple: true });
  } catch {
    return;
  }
  for (const path of pickedPaths(answer)) store.getState().attachFile(taskId, fileNameOf(path), path, OWNER_AUTHOR, false);
}

/** Changes fields of the task as it is stored now (no history line). */
export function patchTask(store: StoreApi, taskId: string, patch: Partial<TaskRecord>): void {
  const s = store.getState();
  const current = s.data.tasks.find((t) => t.id === taskId);
  if (current) s.updateTask({ ...current, ...patch });
}
