// The task workflow: numbering, history lines, status changes with notices,
// comments with mentions and unblocking, attachments, starting work or waiting
// in the assignee's queue, what an employee takes up when its turn ends,
// deletion, and the project actions.
import {
  OWNER_AUTHOR,
  isoTime,
  mentionedEmployees,
  mentionsHuman,
  newID,
  taskKeyOf,
  taskStateLabels,
  type TaskAttachment,
  type TaskComment,
  type TaskHistoryEntry,
  type TaskRecord,
  type TaskState,
} from "./model";
import { byId, changeData, fireHook, replaceRecord, sameName } from "./records";
import { storedText } from "./storedText";
import type { CompanyStoreActions, GetState, SetState, StartOutcome, StoreEnv } from "./storeTypes";

export type TaskActionName =
  | "nextTaskNumber"
  | "addTask"
  | "updateTask"
  | "deleteTask"
  | "recordChange"
  | "changeTaskStatus"
  | "addComment"
  | "attachFile"
  | "startWorkIfPossible"
  | "processQueue"
  | "addProject"
  | "updateProject"
  | "setProjectReadme";

const finished = (status: TaskState) => status === "done" || status === "review";

/** The column label of a status; a stored value that names no column is shown as it is. */
function statusLabel(status: TaskState): string {
  return Object.hasOwn(taskStateLabels, status) ? taskStateLabels[status] : storedText(status);
}

export function createTaskActions(set: SetState, get: GetState, env: StoreEnv): Pick<CompanyStoreActions, TaskActionName> {
  const store = () => env.store();
  const now = () => isoTime(env.now());
  const history = (author: string, change: string): TaskHistoryEntry => ({ id: newID(), author, change, date: now() });
  const notify = (title: string, body: string) => fireHook(() => env.hooks.notifyAll(store(), title, body));

  /** Replaces one task by `update(task)`; nothing when no task has the id. */
  function changeTask(taskId: string, update: (task: TaskRecord) => TaskRecord): void {
    changeData(set, (d) => {
      const tasks = replaceRecord(d.tasks, taskId, update);
      return tasks === d.tasks ? null : { tasks };
    });
  }

  function enqueue(employeeId: string, taskId: string): boolean {
    const queue = get().workQueue[employeeId] ?? [];
    if (queue.includes(taskId)) return false;
    set((s) => ({ workQueue: { ...s.workQueue, [employeeId]: [...(s.workQueue[employeeId] ?? []), taskId] } }));
    return true;
  }

  function takeFirst(member: "workQueue" | "reviewQueue", employeeId: string): string | undefined {
    const queue = get()[member][employeeId];
    if (!queue || queue.length === 0) return undefined;
    const [first, ...rest] = queue;
    set((s) => ({ [member]: { ...s[member], [employeeId]: rest } }));
    return first;
  }

  /** Whether a task is waiting to be worked on (so a rate-limited employee's pending task is kept). */
  function stillWaiting(taskId: string | null | undefined): boolean {
    const t = byId(get().data.tasks, taskId);
    return !!t && !finished(t.status);
  }

  function tryStart(taskId: string, reopen: boolean): StartOutcome {
    let task = byId(get().data.tasks, taskId);
    if (!task) return { kind: "none" };
    if (reopen && finished(task.status)) {
      get().changeTaskStatus(taskId, "inProgress", OWNER_AUTHOR, "Re-opened — you asked to start work again");
      task = byId(get().data.tasks, taskId);
      if (!task) return { kind: "none" };
    }
    if (finished(task.status)) return { kind: "none" };
    const { data } = get();
    const assignee = byId(data.employees, task.assigneeID);
    if (!assignee) return { kind: "none" };
    const project = byId(data.projects, task.projectID);
    if (project?.paused) return { kind: "none" };
    if (assignee.status !== "active") return { kind: "none" };

    const until = assignee.rateLimitedUntil ? Date.parse(assignee.rateLimitedUntil) : Number.NaN;
    if (Number.isFinite(until) && until > env.now().getTime()) {
      // One pending task restarts when the pause ends; a second one waits in
      // the queue behind it instead of pushing the first out.
      const pending = assignee.pendingTaskID;
      if (pending && pending !== taskId && stillWaiting(pending)) {
        if (enqueue(assignee.id, taskId)) {
          get().recordChange(taskId, assignee.name, `Queued — ${assignee.name} is paused by a rate limit and will pick it up when the pause ends`);
        }
        return { kind: "queued", employeeId: assignee.id };
      }
      get().setRateLimited(assignee.id, assignee.rateLimitedUntil as string, taskId);
      return { kind: "parked", employeeId: assignee.id };
    }

    if (get().busy[assignee.id]) {
      if (enqueue(assignee.id, taskId)) {
        get().recordChange(taskId, assignee.name, `Queued — ${assignee.name} is busy and will pick it up next`);
      }
      return { kind: "queued", employeeId: assignee.id };
    }

    fireHook(() => env.hooks.runTask(store(), taskId, assignee.id));
    return { kind: "started", employeeId: assignee.id };
  }

  return {
    nextTaskNumber() {
      let max = 0;
      for (const t of get().data.tasks) if (typeof t.number === "number" && t.number > max) max = t.number;
      return max + 1;
    },

    addTask(task, author, start) {
      const number = typeof task.number === "number" && task.number !== 0 ? task.number : get().nextTaskNumber();
      const added: TaskRecord = {
        ...task,
        number,
        comments: task.comments ?? [],
        attachments: task.attachments ?? [],
        history: [...(task.history ?? []), history(author, "Created the task")],
      };
      changeData(set, (d) => ({ tasks: [...d.tasks, added] }));
      get().persist();
      if (start) get().startWorkIfPossible(added.id);
    },

    updateTask(task) {
      changeTask(task.id, () => ({ ...task, updatedAt: now() }));
      get().persist();
    },

    deleteTask(taskId) {
      changeData(set, (d) => {
        if (!d.tasks.some((t) => t.id === taskId)) return null;
        const tasks: TaskRecord[] = [];
        for (const t of d.tasks) {
          if (t.id === taskId) continue;
          tasks.push(t.parentTaskID === taskId ? { ...t, parentTaskID: null } : t);
        }
        return { tasks };
      });
      get().persist();
    },

    recordChange(taskId, author, change) {
      changeTask(taskId, (t) => ({ ...t, history: [...t.history, history(author, change)], updatedAt: now() }));
      get().persist();
    },

    changeTaskStatus(taskId, status, author, change) {
      const before = byId(get().data.tasks, taskId);
      const changed = !!before && before.status !== status;
      if (changed) {
        const entry: TaskHistoryEntry = { ...history(author, change ?? `Moved to ${statusLabel(status)}`), fromStatus: before.status, toStatus: status };
        changeTask(taskId, (t) => ({ ...t, status, updatedAt: entry.date, history: [...t.history, entry] }));
      }
      get().persist();
      if (!changed) return;

      const { data } = get();
      const task = byId(data.tasks, taskId) ?? before;
      const key = taskKeyOf(task, data.projects);
      if (author !== OWNER_AUTHOR) {
        if (status === "done") notify(`✅ ${key} done`, task.title);
        else if (status === "review") notify(`👀 ${key} ready for review`, task.title);
        else if (status === "blocked") notify(`🙋 ${key} needs your input`, task.title);
      }
      get().log("task", task.assigneeID ?? null, `${author} moved ${key} “${task.title}” to ${statusLabel(status)}`);
      if (status === "done" && !task.parentTaskID && task.projectID && byId(get().data.projects, task.projectID)) {
        const projectId = task.projectID;
        fireHook(() => env.hooks.regenerateProjectReadme(store(), projectId, task.assigneeID ?? null));
      }
    },

    addComment(taskId, author, text) {
      const comment: TaskComment = { id: newID(), author, text, date: now() };
      changeTask(taskId, (t) => ({ ...t, comments: [...t.comments, comment], updatedAt: comment.date }));
      get().persist();

      const { data } = get();
      const task = byId(data.tasks, taskId);
      if (!task) return;
      const assignee = byId(data.employees, task.assigneeID);

      // An employee answering a mention prompts nobody, or two of them could
      // keep prompting each other without end.
      const authorEmployee = data.employees.find((e) => sameName(e.name, author));
      const answeringMention = !!authorEmployee && env.mentionAnswers.isAnswering(authorEmployee.id);
      if (!answeringMention) {
        for (const e of mentionedEmployees(text, data.employees)) {
          if (sameName(e.name, author) || e.id === task.assigneeID) continue;
          fireHook(() => env.hooks.answerCommentMention(store(), taskId, e.id, author, text));
        }
      }

      if (mentionsHuman(text) && author !== OWNER_AUTHOR) {
        notify(`💬 ${author} mentioned you on ${taskKeyOf(task, data.projects)}`, text);
      }

      if (task.status === "blocked" && task.assigneeID && !sameName(assignee?.name, author)) {
        get().changeTaskStatus(taskId, "inProgress", author, `Unblocked — ${author} answered in the comments`);
        get().startWorkIfPossible(taskId);
      }
    },

    attachFile(taskId, name, path, addedBy, isOutput) {
      const attachment: TaskAttachment = { id: newID(), name, path, addedBy, isOutput, date: now() };
      const line = history(addedBy, isOutput ? `Produced file “${name}”` : `Attached file “${name}”`);
      changeTask(taskId, (t) => ({
        ...t,
        attachments: [...t.attachments.filter((a) => a.path !== path), attachment],
        history: [...t.history, line],
      }));
      get().persist();
    },

    startWorkIfPossible(taskId, reopen = false) {
      return tryStart(taskId, reopen);
    },

    processQueue(employeeId) {
      // Reviews first. An entry that can no longer start is dropped and the
      // next one tried, so the queue never sits still behind an idle employee.
      for (let taskId = takeFirst("reviewQueue", employeeId); taskId !== undefined; taskId = takeFirst("reviewQueue", employeeId)) {
        const { data } = get();
        const task = byId(data.tasks, taskId);
        if (task && task.status === "review" && byId(data.employees, employeeId)) {
          get().startReview(taskId, employeeId);
          return;
        }
      }
      let budget = get().workQueue[employeeId]?.length ?? 0;
      while (budget-- > 0) {
        const taskId = takeFirst("workQueue", employeeId);
        if (taskId === undefined) return;
        const outcome = tryStart(taskId, false);
        if (outcome.kind === "none") continue;
        // Handed to someone else (a reassigned task): this employee is still free.
        if (outcome.kind !== "started" && outcome.employeeId !== employeeId) continue;
        return;
      }
    },

    addProject(project) {
      changeData(set, (d) => ({ projects: [...d.projects, project] }));
      get().persist();
    },

    updateProject(project) {
      changeData(set, (d) => {
        const projects = replaceRecord(d.projects, project.id, () => project);
        return projects === d.projects ? null : { projects };
      });
      get().persist();
    },

    setProjectReadme(projectId, text) {
      changeData(set, (d) => {
        const projects = replaceRecord(d.projects, projectId, (p) => (p.readme === text ? p : { ...p, readme: text }));
        return projects === d.projects ? null : { projects };
      });
      get().persist();
    },
  };
}
