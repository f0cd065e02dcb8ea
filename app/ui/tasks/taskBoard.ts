// The task board's filtering, sorting and list grouping.
import { OWNER_AUTHOR, type EmployeeRecord, type TaskRecord, type TaskState } from "../../store/model";
import type { StoreApi } from "../../store/storeTypes";

export type BoardView = "list" | "kanban";
export type BoardSort = "recent" | "taskid" | "assignee";
export type StatusFilter = "all" | TaskState;

export type TaskCompare = (a: TaskRecord, b: TaskRecord) => number;

/** "all" keeps every task, "none" the tasks without a project, a project id that project's tasks. */
export function byProjectFilter(tasks: readonly TaskRecord[], filter: string): TaskRecord[] {
  if (filter === "all") return tasks.slice();
  if (filter === "none") return tasks.filter((t) => !t.projectID);
  return tasks.filter((t) => t.projectID === filter);
}

// Parsed once per record (a changed task is a new record): sorting thousands
// of tasks would otherwise parse each date at every comparison.
const updatedTimes = new WeakMap<TaskRecord, number>();

function updatedTime(task: TaskRecord): number {
  let t = updatedTimes.get(task);
  if (t === undefined) {
    t = Date.parse(task.updatedAt);
    if (Number.isNaN(t)) t = 0;
    updatedTimes.set(task, t);
  }
  return t;
}

// Unassigned tasks sort under this name; the locale-aware comparison puts it before letters.
const UNASSIGNED_NAME = "~";

const collator = new Intl.Collator();

export function taskCompare(sort: BoardSort, employees: readonly EmployeeRecord[]): TaskCompare {
  switch (sort) {
    case "taskid":
      return (a, b) => a.number - b.number;
    case "assignee": {
      const names = new Map(employees.map((e) => [e.id, e.name]));
      const nameOf = (t: TaskRecord) => (t.assigneeID ? names.get(t.assigneeID) : undefined) ?? UNASSIGNED_NAME;
      return (a, b) => collator.compare(nameOf(a), nameOf(b)) || a.number - b.number;
    }
    case "recent":
    default:
      return (a, b) => updatedTime(b) - updatedTime(a);
  }
}

export interface BoardFilters {
  projectFilter: string;
  hideDone: boolean;
  sort: BoardSort;
}

/** Project filter, Hide done, then the (stable) sort. The status filter is applied later, to the list only. */
export function boardTasks(tasks: readonly TaskRecord[], employees: readonly EmployeeRecord[], f: BoardFilters): TaskRecord[] {
  let out = byProjectFilter(tasks, f.projectFilter);
  if (f.hideDone) out = out.filter((t) => t.status !== "done");
  if (f.sort !== "recent") return out.sort(taskCompare(f.sort, employees));
  // The board's default order, redone at every change of any task: each date
  // is looked up once rather than at every comparison. The sort is stable.
  const keyed = out.map((task) => ({ task, time: updatedTime(task) }));
  keyed.sort((a, b) => b.time - a.time);
  return keyed.map((k) => k.task);
}

function kept(t: TaskRecord, f: BoardFilters): boolean {
  if (f.hideDone && t.status === "done") return false;
  if (f.projectFilter === "all") return true;
  return f.projectFilter === "none" ? !t.projectID : t.projectID === f.projectFilter;
}

/**
 * The board's order after a change to one task (a status change, a comment)
 * or a task added at the end (a new one): `order`, what boardTasks gave for
 * `before`, with the old record taken out and the new one put where a full
 * sort puts it, without sorting every task again. The same list when nothing
 * changed; null when the lists differ in more than that, or when the new
 * record ties with another in the sort (its place then depends on the list's
 * order: sort again).
 */
export function boardTasksAfterOneChange(
  before: readonly TaskRecord[],
  order: readonly TaskRecord[],
  tasks: readonly TaskRecord[],
  employees: readonly EmployeeRecord[],
  f: BoardFilters,
): TaskRecord[] | null {
  let changed = -1;
  if (tasks.length === before.length + 1) {
    for (let i = 0; i < before.length; i++) if (tasks[i] !== before[i]) return null;
    changed = before.length;
  } else if (tasks.length === before.length) {
    for (let i = 0; i < tasks.length; i++) {
      if (tasks[i] === before[i]) continue;
      if (changed >= 0) return null;
      changed = i;
    }
    if (changed < 0) return order as TaskRecord[];
  } else {
    return null;
  }
  const out = order.slice();
  if (changed < before.length) {
    const old = out.indexOf(before[changed]);
    if (old >= 0) out.splice(old, 1);
  }
  const task = tasks[changed];
  if (!kept(task, f)) return out;
  const compare = taskCompare(f.sort, employees);
  let lo = 0;
  let hi = out.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    const c = compare(task, out[mid]);
    if (c === 0 || Number.isNaN(c)) return null;
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  // Tasks that tie with it sit next to where the search ended.
  if ((lo > 0 && !(compare(task, out[lo - 1]) > 0)) || (lo < out.length && !(compare(task, out[lo]) < 0))) return null;
  out.splice(lo, 0, task);
  return out;
}

export function byStatus(tasks: readonly TaskRecord[], status: StatusFilter): readonly TaskRecord[] {
  return status === "all" ? tasks : tasks.filter((t) => t.status === status);
}

export interface ListRow {
  readonly task: TaskRecord;
  readonly indent: boolean;
}

// One row object per record and place (a changed task is a new record): the
// list is rebuilt at every change of any task, and a company of thousands of
// tasks would otherwise make a row object for each of them every time.
const topRows = new WeakMap<TaskRecord, ListRow>();
const subtaskRows = new WeakMap<TaskRecord, ListRow>();

function rowOf(task: TaskRecord, indent: boolean): ListRow {
  const rows = indent ? subtaskRows : topRows;
  let row = rows.get(task);
  if (!row) {
    row = { task, indent };
    rows.set(task, row);
  }
  return row;
}

// Per list of tasks (a change makes a new list): each parent's subtasks in the
// list's order, found in one pass however many views ask.
const subtaskLists = new WeakMap<readonly TaskRecord[], ReadonlyMap<string, readonly TaskRecord[]>>();

/** Per parent id, its subtasks in the order of `allTasks`. */
export function subtasksByParent(allTasks: readonly TaskRecord[]): ReadonlyMap<string, readonly TaskRecord[]> {
  let out = subtaskLists.get(allTasks);
  if (!out) {
    const children = new Map<string, TaskRecord[]>();
    for (const t of allTasks) {
      if (!t.parentTaskID) continue;
      const list = children.get(t.parentTaskID);
      if (list) list.push(t);
      else children.set(t.parentTaskID, [t]);
    }
    out = children;
    subtaskLists.set(allTasks, out);
  }
  return out;
}

/**
 * Top-level tasks in the given order, each followed by all its subtasks
 * (whatever the filters, sorted); then the given subtasks whose parent is not
 * among those top-level rows, unindented.
 */
export function listRows(given: readonly TaskRecord[], allTasks: readonly TaskRecord[], sortFn: TaskCompare): ListRow[] {
  const children = subtasksByParent(allTasks);
  const rows: ListRow[] = [];
  // The top-level rows that have subtasks: every other subtask given is listed at the end.
  const parents = new Set<string>();
  for (const t of given) {
    if (t.parentTaskID) continue;
    rows.push(rowOf(t, false));
    const own = children.get(t.id);
    if (!own) continue;
    parents.add(t.id);
    for (const c of own.slice().sort(sortFn)) rows.push(rowOf(c, true));
  }
  for (const t of given) {
    if (t.parentTaskID && !parents.has(t.parentTaskID)) rows.push(rowOf(t, false));
  }
  return rows;
}

export interface SubtaskSummary {
  done: number;
  total: number;
  blocked: boolean;
}

/** The subtask counts of one parent (total 0 when it has none). */
export function subtaskSummary(subtasks: readonly TaskRecord[] | undefined): SubtaskSummary {
  const s = { done: 0, total: 0, blocked: false };
  for (const t of subtasks ?? []) {
    s.total++;
    if (t.status === "done") s.done++;
    if (t.status === "blocked") s.blocked = true;
  }
  return s;
}

/** Per parent id: how many subtasks it has, how many are done, whether any is blocked. */
export function subtaskSummaries(allTasks: readonly TaskRecord[]): Map<string, SubtaskSummary> {
  const out = new Map<string, SubtaskSummary>();
  for (const [parent, subtasks] of subtasksByParent(allTasks)) out.set(parent, subtaskSummary(subtasks));
  return out;
}

/** A card dropped on a kanban column: the status change by the owner, then a start when the assignee is free. */
export function moveTask(store: StoreApi, taskId: string, state: TaskState): void {
  const { changeTaskStatus, startWorkIfPossible } = store.getState();
  changeTaskStatus(taskId, state, OWNER_AUTHOR, null);
  startWorkIfPossible(taskId);
}
