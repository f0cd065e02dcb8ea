// Project records as the Projects page makes and changes them.
import {
  newID,
  projectCodeFromName,
  readmeTemplate,
  type ProjectRecord,
  type TaskAttachment,
  type TaskRecord,
} from "../../store/model";
import type { StoreApi } from "../../store/storeTypes";

/** A new project: trimmed name, goal as typed, code from the name, the document template. */
export function newProjectRecord(name: string, goal: string, now: Date = new Date()): ProjectRecord {
  const trimmed = name.trim();
  const code = projectCodeFromName(trimmed);
  return {
    id: newID(),
    name: trimmed,
    goal,
    code,
    paused: false,
    readme: readmeTemplate(trimmed, goal, code),
    createdAt: now.toISOString(),
  };
}

/** The task key prefix as typed: upper case, A–Z and 0–9 only, at most six. */
export function cleanPrefix(text: string): string {
  return text.toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, 6);
}

/** The edited project: a blank name or an empty prefix keeps the old value; the goal is kept as typed. */
export function editedProject(project: ProjectRecord, name: string, prefix: string, goal: string): ProjectRecord {
  const trimmed = name.trim();
  return { ...project, name: trimmed === "" ? project.name : trimmed, code: prefix === "" ? project.code : prefix, goal };
}

export interface ProjectFile {
  task: TaskRecord;
  file: TaskAttachment;
}

export interface ProjectProgress {
  tasks: TaskRecord[];
  done: number;
  /** Done share 0..1 (0 without tasks). */
  share: number;
  files: ProjectFile[];
}

/** The project's tasks in stored order, how many are done, and every attachment of them. */
export function projectProgress(projectId: string, allTasks: readonly TaskRecord[]): ProjectProgress {
  const tasks = allTasks.filter((t) => t.projectID === projectId);
  const done = tasks.filter((t) => t.status === "done").length;
  const files: ProjectFile[] = [];
  for (const task of tasks) for (const file of task.attachments ?? []) files.push({ task, file });
  return { tasks, done, share: tasks.length === 0 ? 0 : done / tasks.length, files };
}

/** Pause or resume; a resumed project starts (or queues) its tasks in progress, in stored order. */
export function togglePaused(store: StoreApi, projectId: string): void {
  const s = store.getState();
  const project = s.data.projects.find((p) => p.id === projectId);
  if (!project) return;
  const paused = !project.paused;
  s.updateProject({ ...project, paused });
  if (paused) return;
  const waiting = store.getState().data.tasks.filter((t) => t.projectID === projectId && t.status === "inProgress");
  for (const t of waiting) store.getState().startWorkIfPossible(t.id);
}

/**
 * Removes the project and leaves its tasks without one (nothing else of them
 * changes), then saves. Its recurring tasks lose it too: tasks they make later
 * would otherwise name a project that no longer exists and show nowhere.
 */
export function deleteProject(store: StoreApi, projectId: string): void {
  store.setState((s) => {
    if (!s.data.projects.some((p) => p.id === projectId)) return s;
    const schedules = s.data.schedules.some((x) => x.projectID === projectId)
      ? s.data.schedules.map((x) => (x.projectID === projectId ? { ...x, projectID: null } : x))
      : s.data.schedules;
    return {
      data: {
        ...s.data,
        projects: s.data.projects.filter((p) => p.id !== projectId),
        tasks: s.data.tasks.map((t) => (t.projectID === projectId ? { ...t, projectID: null } : t)),
        schedules,
      },
    };
  });
  store.getState().persist();
}
