// The task dialog's fields and what Save or Create does with them.
import { newTask, OWNER_AUTHOR, type TaskPriority, type TaskRecord } from "../../store/model";
import type { StoreApi } from "../../store/storeTypes";

export interface TaskDialogFields {
  title: string;
  description: string;
  priority: TaskPriority;
  /** Project id, "" for none. */
  project: string;
  /** Employee id, "" for unassigned. */
  assignee: string;
}

export interface TaskDialogTarget {
  /** The task being edited. */
  editTask?: TaskRecord | null;
  /** The parent of the subtask being created. */
  parentTask?: TaskRecord | null;
  /** The project a new top-level task starts with. */
  defaultProject?: string | null;
}

export function initialTaskFields({ editTask, parentTask, defaultProject }: TaskDialogTarget): TaskDialogFields {
  if (editTask) {
    return {
      title: editTask.title,
      description: editTask.details,
      priority: editTask.priority,
      project: editTask.projectID ?? "",
      assignee: editTask.assigneeID ?? "",
    };
  }
  if (parentTask) {
    return { title: "", description: "", priority: parentTask.priority, project: parentTask.projectID ?? "", assignee: "" };
  }
  return { title: "", description: "", priority: "medium", project: defaultProject ?? "", assignee: "" };
}

export function canSaveTask(f: TaskDialogFields): boolean {
  return f.title.trim() !== "";
}

/** Saves the dialog: edits the task, or creates the task or subtask. Returns false (and does nothing) for a blank title. */
export function saveTaskDialog(store: StoreApi, target: TaskDialogTarget, f: TaskDialogFields, now: Date = new Date()): boolean {
  if (!canSaveTask(f)) return false;
  const title = f.title.trim();
  const assigneeID = f.assignee === "" ? null : f.assignee;
  const projectID = f.project === "" ? null : f.project;
  const actions = store.getState();
  const { editTask, parentTask } = target;
  if (editTask) {
    // The task as stored now: an employee may have changed it while the dialog was open.
    const current = actions.data.tasks.find((t) => t.id === editTask.id);
    if (!current) return true;
    actions.updateTask({ ...current, title, details: f.description, priority: f.priority, assigneeID, projectID });
    actions.recordChange(current.id, OWNER_AUTHOR, "Edited task");
    if (assigneeID && assigneeID !== current.assigneeID) actions.startWorkIfPossible(current.id);
    return true;
  }
  const task = newTask(title, f.description, now);
  task.priority = f.priority;
  task.assigneeID = assigneeID;
  task.projectID = projectID;
  if (parentTask) task.parentTaskID = parentTask.id;
  actions.addTask(task, OWNER_AUTHOR, assigneeID !== null);
  return true;
}
