// Company-wide search: a plain lower-cased substring scan of every record.
import { taskKeyOf, type ChatMessage, type CompanyData, type EmployeeRecord, type ProjectRecord, type SkillRecord, type TaskRecord } from "../../store/model";

export const CHAT_HIT_LIMIT = 40;

/** The query as compared: trimmed and lower-cased. */
export function needleOf(query: string): string {
  return query.trim().toLowerCase();
}

function holds(text: unknown, needle: string): boolean {
  return typeof text === "string" && text.toLowerCase().includes(needle);
}

/** 40 characters before the first occurrence up to 60 from its start, line breaks as blanks. */
export function searchExcerpt(text: string, needle: string): string {
  const at = Math.max(0, text.toLowerCase().indexOf(needle));
  return text.slice(Math.max(0, at - 40), at + 60).replace(/\r\n|\r|\n/g, " ");
}

export interface TaskHit {
  task: TaskRecord;
  reason: string;
  exact: boolean;
}

export interface ChatHit {
  employee: EmployeeRecord;
  message: ChatMessage;
}

export interface SearchResults {
  tasks: TaskHit[];
  chats: ChatHit[];
  projects: ProjectRecord[];
  people: EmployeeRecord[];
  skills: SkillRecord[];
  total: number;
}

function taskHit(task: TaskRecord, key: string, needle: string): TaskHit | null {
  if (key.toLowerCase() === needle) return { task, reason: `Task ${key}`, exact: true };
  if (key.toLowerCase().includes(needle)) return { task, reason: "Task key", exact: false };
  if (holds(task.title, needle)) return { task, reason: "Title", exact: false };
  if (holds(task.details, needle)) return { task, reason: `Description: …${searchExcerpt(task.details, needle)}…`, exact: false };
  const comment = (task.comments ?? []).find((c) => holds(c.text, needle));
  if (comment) return { task, reason: `Comment by ${comment.author}: …${searchExcerpt(comment.text, needle)}…`, exact: false };
  if ((task.attachments ?? []).some((a) => holds(a.name, needle))) return { task, reason: "Attached file", exact: false };
  return null;
}

function time(iso: string): number {
  const t = Date.parse(iso);
  return Number.isNaN(t) ? 0 : t;
}

const joined = (...parts: unknown[]) => parts.map((p) => (typeof p === "string" ? p : "")).join(" ");

export function searchCompany(data: CompanyData, query: string): SearchResults {
  const needle = needleOf(query);
  if (needle === "") return { tasks: [], chats: [], projects: [], people: [], skills: [], total: 0 };

  const tasks: TaskHit[] = [];
  for (const t of data.tasks) {
    const hit = taskHit(t, taskKeyOf(t, data.projects), needle);
    if (hit) tasks.push(hit);
  }
  tasks.sort((a, b) => Number(b.exact) - Number(a.exact) || time(b.task.updatedAt) - time(a.task.updatedAt));

  const chats: ChatHit[] = [];
  outer: for (const employee of data.employees) {
    for (const message of data.conversations[employee.id] ?? []) {
      if (!holds(message.text, needle)) continue;
      chats.push({ employee, message });
      if (chats.length === CHAT_HIT_LIMIT) break outer;
    }
  }

  const projects = data.projects.filter((p) => holds(joined(p.name, p.code, p.goal, p.readme), needle));
  const people = data.employees.filter((e) => holds(joined(e.name, e.title, e.department, e.persona), needle));
  const skills = data.skills.filter((s) => holds(joined(s.name, s.summary, s.content), needle));
  return { tasks, chats, projects, people, skills, total: tasks.length + chats.length + projects.length + people.length + skills.length };
}
