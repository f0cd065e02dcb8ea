// The task-board tools. Every change goes through the store's task actions, so
// numbering, history, review routing, notices and queues apply as they do for
// the owner.
import { findTask, newTask, taskKeyOf, type EmployeeRecord, type TaskRecord } from "../../store/model";
import { employeeByName, findEmployee, findTaskById } from "../storeAccess";
import { TASK_PRIORITIES, TASK_STATES } from "../toolCatalogue";
import { data, state, type ToolContext } from "./context";

function miss(ref: string): string {
  return `No task matching "${ref}".`;
}

function lookup(ctx: ToolContext, param: string): TaskRecord | undefined {
  const d = data(ctx);
  return findTask(ctx.args.text(param), d.tasks, d.projects);
}

function keyOf(ctx: ToolContext, taskId: string): string {
  const d = data(ctx);
  const task = findTaskById(d, taskId);
  return task ? taskKeyOf(task, d.projects) : "";
}

/** The employee named by `assign_to` when it names one, else the caller. */
function targetOf(ctx: ToolContext): EmployeeRecord {
  const name = ctx.args.text("assign_to");
  return (name !== "" && employeeByName(data(ctx), name)) || ctx.caller;
}

export function listTasks(ctx: ToolContext): string {
  const d = data(ctx);
  if (d.tasks.length === 0) return "The task board is empty.";
  return d.tasks
    .map((t) => {
      const assignee = findEmployee(d, t.assigneeID)?.name ?? "unassigned";
      return `- ${taskKeyOf(t, d.projects)}: ${t.title} [${t.status}] assignee=${assignee}`;
    })
    .join("\n");
}

function badPriority(value: string): string | null {
  if (value === "" || (TASK_PRIORITIES as readonly string[]).includes(value)) return null;
  return `Unknown priority "${value}" — use one of: ${TASK_PRIORITIES.join(", ")}.`;
}

export function createTask(ctx: ToolContext): string {
  const title = ctx.args.text("title");
  const priority = ctx.args.text("priority");
  const refused = badPriority(priority);
  if (refused) return refused;
  const task = newTask(title, ctx.args.text("details"));
  if (priority !== "") task.priority = priority as TaskRecord["priority"];
  const target = targetOf(ctx);
  task.assigneeID = target.id;
  // A task for the caller itself waits: the caller is busy with this turn.
  state(ctx).addTask(task, ctx.caller.name, target.id !== ctx.caller.id);
  return `Task "${title}" created (${keyOf(ctx, task.id)}), assigned to ${target.name}.`;
}

export function createSubtask(ctx: ToolContext): string {
  const parent = lookup(ctx, "parent");
  if (!parent) return miss(ctx.args.text("parent"));
  const title = ctx.args.text("title");
  const sub = newTask(title, ctx.args.text("details"));
  sub.parentTaskID = parent.id;
  sub.projectID = parent.projectID;
  sub.priority = parent.priority;
  const target = targetOf(ctx);
  sub.assigneeID = target.id;
  const s = state(ctx);
  s.addTask(sub, ctx.caller.name, target.id !== ctx.caller.id);
  s.recordChange(parent.id, ctx.caller.name, `Added subtask “${title}” (→ ${target.name})`);
  return `Subtask "${title}" created under "${parent.title}".`;
}

export function assignTask(ctx: ToolContext): string {
  const task = lookup(ctx, "task");
  if (!task) return miss(ctx.args.text("task"));
  const name = ctx.args.text("assign_to");
  const assignee = name === "" ? undefined : employeeByName(data(ctx), name);
  if (!assignee) return `No employee named "${name}".`;
  const s = state(ctx);
  s.updateTask({ ...task, assigneeID: assignee.id });
  s.recordChange(task.id, ctx.caller.name, `Reassigned to ${assignee.name}`);
  s.startWorkIfPossible(task.id);
  return `"${task.title}" assigned to ${assignee.name} — they start automatically.`;
}

export function updateTaskStatus(ctx: ToolContext): string {
  const task = lookup(ctx, "task");
  if (!task) return miss(ctx.args.text("task"));
  const status = ctx.args.text("status");
  if (!(TASK_STATES as readonly string[]).includes(status)) {
    return `Unknown status "${status}" — use one of: ${TASK_STATES.join(", ")}.`;
  }
  const s = state(ctx);
  // Whether review routing will hand the task to a reviewer, judged before the change.
  const reviewer =
    (status === "done" || status === "review") && task.assigneeID === ctx.caller.id ? s.reviewerFor(task) : null;
  const toReviewer = reviewer !== null && (task.reviewRounds ?? 0) < s.data.settings.maxReviewRounds;
  s.finishTaskByAgent(task.id, status as TaskRecord["status"], ctx.caller);
  const after = findTaskById(data(ctx), task.id);
  const key = keyOf(ctx, task.id) || taskKeyOf(task, data(ctx).projects);
  if (toReviewer && after?.status === "review") {
    return `${key} is now in Review — ${reviewer.name} will check your work. You're done with it unless they send it back.`;
  }
  return `${key} is now ${after?.status ?? status}.`;
}

export function addTaskComment(ctx: ToolContext): string {
  const task = lookup(ctx, "task");
  if (!task) return miss(ctx.args.text("task"));
  state(ctx).addComment(task.id, ctx.caller.name, ctx.args.text("comment"));
  return `Comment added to ${keyOf(ctx, task.id)}.`;
}

export function attachFileToTask(ctx: ToolContext): string {
  const task = lookup(ctx, "task");
  if (!task) return miss(ctx.args.text("task"));
  const path = ctx.args.text("path");
  const segments = path.split(/[\\/]/);
  const name = segments[segments.length - 1] ?? "";
  state(ctx).attachFile(task.id, name, path, ctx.caller.name, true);
  return `File "${path}" attached to ${keyOf(ctx, task.id)} as a deliverable.`;
}

export function requestHumanInput(ctx: ToolContext): string {
  const task = lookup(ctx, "task");
  if (!task) return miss(ctx.args.text("task"));
  const s = state(ctx);
  s.addComment(task.id, ctx.caller.name, `🙋 Needs your input: ${ctx.args.text("question")}`);
  state(ctx).changeTaskStatus(task.id, "blocked", ctx.caller.name, "Blocked — waiting for human input");
  return "Task marked blocked and your question was recorded. Stop working on it now.";
}
