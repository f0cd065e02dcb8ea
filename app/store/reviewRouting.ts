// Who reviews an employee's finished task. Pure: the store passes its records in.
import type { CompanySettings, EmployeeRecord, TaskRecord, TaskState } from "./model";

type ReviewSettings = Pick<CompanySettings, "reviewMode" | "reviewerID" | "reviewSubtasks">;

/** Whether the company's policy puts this task through review at all. */
export function reviewApplies(task: TaskRecord, settings: ReviewSettings): boolean {
  if (settings.reviewMode !== "manager" && settings.reviewMode !== "reviewer") return false;
  return !task.parentTaskID || settings.reviewSubtasks === true;
}

/**
 * The colleague who reviews the task, or null when the owner does: the
 * assignee's manager in "manager" mode (and for the configured reviewer's own
 * work), else the configured reviewer; never the assignee itself, never an
 * employee who is not active.
 */
export function reviewerOf(task: TaskRecord, employees: readonly EmployeeRecord[], settings: ReviewSettings): EmployeeRecord | null {
  if (!reviewApplies(task, settings)) return null;
  const assignee = task.assigneeID ? employees.find((e) => e.id === task.assigneeID) : undefined;
  if (!assignee) return null;
  const candidateID =
    settings.reviewMode === "manager" || assignee.id === settings.reviewerID ? assignee.managerID : settings.reviewerID;
  const candidate = candidateID ? employees.find((e) => e.id === candidateID) : undefined;
  if (!candidate || candidate.id === assignee.id || candidate.status !== "active") return null;
  return candidate;
}

/**
 * Where an employee's status change goes:
 * - "direct": the status as asked (not the assignee, not "done"/"review", or no review policy for this task);
 * - "owner": review applies but no colleague can review, so the task waits in "review" for the owner;
 * - "reviewer": to the colleague named.
 */
export type ReviewRoute = { to: "direct" } | { to: "owner" } | { to: "reviewer"; reviewer: EmployeeRecord };

export function reviewRouteFor(
  task: TaskRecord,
  status: TaskState,
  employee: Pick<EmployeeRecord, "id">,
  employees: readonly EmployeeRecord[],
  settings: ReviewSettings,
): ReviewRoute {
  if (status !== "done" && status !== "review") return { to: "direct" };
  if (employee.id !== task.assigneeID || !reviewApplies(task, settings)) return { to: "direct" };
  const reviewer = reviewerOf(task, employees, settings);
  // Review is on for this task: without a usable reviewer the owner reviews,
  // rather than the assignee's own "done" closing the task unreviewed.
  return reviewer ? { to: "reviewer", reviewer } : { to: "owner" };
}
