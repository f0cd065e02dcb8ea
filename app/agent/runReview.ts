// The reviewer's turn on a task in review: the deliverables are copied into
// the reviewer's workspace, the review request names them, and the turn offers
// approve_task and request_changes. A review that ends without either leaves
// the task in Review for the owner and says so in its history; a review whose
// reviewer became busy while the files were copied waits in the reviewer's
// queue instead.
import { platform } from "../platform";
import type { StoreApi } from "../store/storeTypes";
import { copyDeliverables } from "./reviewCopies";
import { buildReviewRequest, copiedDeliverablesNote, namedDeliverablesNote } from "./reviewRequest";
import { findEmployee, findTaskById, isStillCompany, taskKeyOf } from "./storeAccess";
import { runAgentTurn } from "./turn";

export function notCompletedChange(reviewerName: string): string {
  return `${reviewerName} didn't complete the review — it's waiting for you`;
}

/** Runs the review and completes once the turn has ended and an undecided review is noted. */
export async function runReview(store: StoreApi, taskId: string, reviewerId: string): Promise<void> {
  const start = store.getState();
  const task = findTaskById(start.data, taskId);
  const reviewer = findEmployee(start.data, reviewerId);
  if (!task || !reviewer) return;
  const companyId = start.companyId;

  const key = taskKeyOf(task, start.data.projects);
  const assignee = findEmployee(start.data, task.assigneeID);
  const round = task.reviewRounds ?? 0;

  const deliverables = task.attachments.filter((a) => a.isOutput);
  let note = "";
  if (deliverables.length > 0 && reviewer.allowFiles) {
    const copies = await copyDeliverables({
      platform: platform(),
      companyId,
      data: start.data,
      reviewerId: reviewer.id,
      assignee,
      taskKey: key,
      deliverables,
    });
    if (!isStillCompany(store, companyId)) return;
    note = copiedDeliverablesNote(copies);
  } else if (deliverables.length > 0) {
    note = namedDeliverablesNote(deliverables.map((a) => a.name));
  }

  // The reviewer started other work while the files were copied: the review
  // waits in the reviewer's queue like a task would, rather than fall to the owner.
  if (store.getState().busy[reviewer.id]) {
    store.getState().startReview(task.id, reviewer.id);
    return;
  }

  const request = buildReviewRequest({
    taskKey: key,
    assigneeName: assignee?.name ?? "A teammate",
    task,
    round,
    maxReviewRounds: start.data.settings.maxReviewRounds,
    deliverablesNote: note,
  });
  await runAgentTurn(store, reviewer.id, request, { taskId: task.id, reviewingTaskId: task.id });

  if (!isStillCompany(store, companyId)) return;
  const after = findTaskById(store.getState().data, task.id);
  if (after && after.status === "review" && (after.reviewRounds ?? 0) === round) {
    store.getState().recordChange(task.id, reviewer.name, notCompletedChange(reviewer.name));
  }
}
