// Review routing (an employee's finished task goes to a colleague or to the
// owner) and approvals (a risky action waits for the owner's answer, denied by
// itself after an hour).
import { isoTime, newID, type ApprovalAnswer, type ApprovalRequest, type TaskComment } from "./model";
import { notifyOwner } from "./ownerNotice";
import { byId, changeData, fireHook, replaceRecord } from "./records";
import { reviewerOf, reviewRouteFor } from "./reviewRouting";
import { maskSecrets, secretValuesOf } from "./secretMask";
import type { CompanyStoreActions, GetState, SetState, StoreEnv } from "./storeTypes";

export type ReviewActionName =
  | "requestApproval"
  | "resolveApproval"
  | "denyApprovals"
  | "reviewerFor"
  | "finishTaskByAgent"
  | "startReview"
  | "approveReview"
  | "requestReviewChanges";

/** An unanswered approval is denied after this long. */
export const APPROVAL_TIMEOUT_MS = 3_600_000;
/** How much of an approval's detail its chat line and its notice show. */
export const APPROVAL_CHAT_DETAIL_CHARS = 500;
export const APPROVAL_NOTICE_DETAIL_CHARS = 120;

const DEFAULT_MAX_REVIEW_ROUNDS = 2;

interface Waiting {
  resolve(answer: ApprovalAnswer): void;
  timer: unknown;
}

function approvalLogLine(answer: ApprovalAnswer, name: string, title: string): string {
  switch (answer) {
    case "alwaysAllow":
      return `You always-allowed ${name}: ${title}`;
    case "allowOnce":
      return `You approved ${name}: ${title}`;
    default:
      return `You denied ${name}: ${title}`;
  }
}

export function createReviewActions(set: SetState, get: GetState, env: StoreEnv): Pick<CompanyStoreActions, ReviewActionName> {
  // The parties waiting for an answer, by approval id. Per store: a window's
  // approvals end with it.
  const waiting = new Map<string, Waiting>();

  function comment(author: string, text: string): TaskComment {
    return { id: newID(), author, text, date: isoTime(env.now()) };
  }

  const actions: Pick<CompanyStoreActions, ReviewActionName> = {
    requestApproval(request) {
      const approval: ApprovalRequest = { ...request, id: newID(), createdAt: isoTime(env.now()) };
      const answered = new Promise<ApprovalAnswer>((resolve) => {
        waiting.set(approval.id, { resolve, timer: null });
      });
      set((s) => ({ approvals: [...s.approvals, approval] }));

      const data = get().data;
      const name = byId(get().data.employees, approval.employeeID)?.name ?? "An employee";
      // A command line or tool arguments may carry a key: what is written to the
      // chat, the log and the notices shows it masked (the approval bar shows it whole).
      const secrets = secretValuesOf(data);
      const title = maskSecrets(String(approval.title ?? ""), secrets);
      const detail = maskSecrets(String(approval.detail ?? ""), secrets);

      get().appendMessage(approval.employeeID, {
        id: newID(),
        role: "system",
        text: `⏸ Waiting for your approval — ${title}:\n${detail.slice(0, APPROVAL_CHAT_DETAIL_CHARS)}`,
        date: isoTime(env.now()),
      });
      get().log("tool", approval.employeeID, `${name} is waiting for approval: ${title}`);
      if (approval.taskID) get().recordChange(approval.taskID, name, `Waiting for your approval: ${title}`);
      notifyOwner(env, get().data, `🔐 ${name} needs your approval`, `${title}: ${detail.slice(0, APPROVAL_NOTICE_DETAIL_CHARS)}`);

      const entry = waiting.get(approval.id);
      // Answered already by a hook above (a cancel, say): no time-out to keep.
      if (entry) entry.timer = env.timers.setTimeout(() => get().resolveApproval(approval.id, "deny"), APPROVAL_TIMEOUT_MS);
      return answered;
    },

    resolveApproval(approvalId, answer) {
      const approval = get().approvals.find((a) => a.id === approvalId);
      if (!approval) return;
      // Anything but the two permissions counts as a denial.
      const decided: ApprovalAnswer = answer === "allowOnce" || answer === "alwaysAllow" ? answer : "deny";
      set((s) => ({ approvals: s.approvals.filter((a) => a.id !== approvalId) }));
      const name = byId(get().data.employees, approval.employeeID)?.name ?? "Employee";
      const title = maskSecrets(String(approval.title ?? ""), secretValuesOf(get().data));
      get().log("tool", approval.employeeID, approvalLogLine(decided, name, title));

      const entry = waiting.get(approvalId);
      if (!entry) return;
      waiting.delete(approvalId);
      if (entry.timer !== null) env.timers.clearTimeout(entry.timer);
      entry.resolve(decided);
    },

    denyApprovals(employeeId) {
      const ids = get()
        .approvals.filter((a) => a.employeeID === employeeId)
        .map((a) => a.id);
      for (const id of ids) get().resolveApproval(id, "deny");
    },

    reviewerFor(task) {
      const { employees, settings } = get().data;
      return reviewerOf(task, employees, settings);
    },

    finishTaskByAgent(taskId, status, employee) {
      const task = byId(get().data.tasks, taskId);
      if (!task) return;
      const { employees, settings } = get().data;
      const route = reviewRouteFor(task, status, employee, employees, settings);
      if (route.to === "direct") {
        get().changeTaskStatus(taskId, status, employee.name);
        return;
      }
      if (route.to === "owner") {
        // Review is on but no colleague can review: the owner does.
        get().changeTaskStatus(taskId, "review", employee.name);
        return;
      }
      const rounds = task.reviewRounds ?? 0;
      const max = Number.isFinite(settings.maxReviewRounds) ? settings.maxReviewRounds : DEFAULT_MAX_REVIEW_ROUNDS;
      if (rounds >= max) {
        get().changeTaskStatus(taskId, "review", employee.name, `Review rounds used up (${rounds}) — sent to you for the final review`);
        return;
      }
      get().changeTaskStatus(taskId, "review", employee.name, `Sent to ${route.reviewer.name} for review`);
      get().startReview(taskId, route.reviewer.id);
    },

    startReview(taskId, reviewerId) {
      const task = byId(get().data.tasks, taskId);
      const reviewer = byId(get().data.employees, reviewerId);
      if (!task || task.status !== "review" || !reviewer) return;
      if (get().busy[reviewerId]) {
        const queue = get().reviewQueue[reviewerId] ?? [];
        if (queue.includes(taskId)) return;
        set((s) => ({ reviewQueue: { ...s.reviewQueue, [reviewerId]: [...queue, taskId] } }));
        get().recordChange(taskId, reviewer.name, `Review queued — ${reviewer.name} will review it next`);
        return;
      }
      fireHook(() => env.hooks.runReview(env.store(), taskId, reviewerId));
    },

    approveReview(taskId, reviewer, note) {
      const text = note ? `✅ Review approved: ${note}` : "✅ Review approved";
      // The comment leaves updatedAt alone; the status change below sets it.
      changeData(set, (d) => ({ tasks: replaceRecord(d.tasks, taskId, (t) => ({ ...t, comments: [...(t.comments ?? []), comment(reviewer.name, text)] })) }));
      get().persist();
      get().changeTaskStatus(taskId, "done", reviewer.name, `Approved in review by ${reviewer.name}`);
    },

    requestReviewChanges(taskId, reviewer, feedback) {
      const task = byId(get().data.tasks, taskId);
      if (!task) {
        get().persist();
        return;
      }
      const rounds = (task.reviewRounds ?? 0) + 1;
      changeData(set, (d) => ({
        tasks: replaceRecord(d.tasks, taskId, (t) => ({
          ...t,
          reviewRounds: rounds,
          comments: [...(t.comments ?? []), comment(reviewer.name, `🔁 Changes requested: ${feedback}`)],
        })),
      }));
      get().persist();
      get().changeTaskStatus(taskId, "inProgress", reviewer.name, `Changes requested by ${reviewer.name} (round ${rounds})`);
      get().startWorkIfPossible(taskId);
    },
  };
  return actions;
}
