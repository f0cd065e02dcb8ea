// approve_task and request_changes, acting on the task the turn reviews. A
// decision counts only once: after the task left review, or a change request
// started a new round, the review this turn was asked for is over, and a
// second call must not approve or send back work nobody reviewed.
import { taskKeyOf, type TaskRecord } from "../../store/model";
import { findEmployee, findTaskById } from "../storeAccess";
import { data, state, type ToolContext } from "./context";

export const NOT_REVIEWING = "You aren't reviewing a task right now.";

function reviewedTask(ctx: ToolContext): TaskRecord | undefined {
  return findTaskById(data(ctx), ctx.options.reviewingTaskId);
}

export function reviewGate(ctx: ToolContext): string | null {
  return reviewedTask(ctx) ? null : NOT_REVIEWING;
}

/** The answer when the review this turn was asked for is already decided, else null. */
function reviewOver(ctx: ToolContext, task: TaskRecord): string | null {
  const round = ctx.options.reviewRound ?? task.reviewRounds ?? 0;
  if (task.status === "review" && (task.reviewRounds ?? 0) === round) return null;
  return `Your review of ${taskKeyOf(task, data(ctx).projects)} is already complete — stop here.`;
}

export function approveTask(ctx: ToolContext): string {
  const task = reviewedTask(ctx)!;
  const over = reviewOver(ctx, task);
  if (over) return over;
  const note = ctx.args.text("note");
  state(ctx).approveReview(task.id, ctx.caller, note === "" ? null : note);
  return `Approved — ${taskKeyOf(task, data(ctx).projects)} is now Done.`;
}

export function requestChanges(ctx: ToolContext): string {
  const task = reviewedTask(ctx)!;
  const over = reviewOver(ctx, task);
  if (over) return over;
  const feedback = ctx.args.text("feedback").trim();
  if (feedback === "") return "Write specific feedback on what must change.";
  state(ctx).requestReviewChanges(task.id, ctx.caller, feedback);
  const assignee = findEmployee(data(ctx), task.assigneeID)?.name ?? "the assignee";
  return `Sent back to ${assignee} with your feedback. Your review is complete — stop here.`;
}
