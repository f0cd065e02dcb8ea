// Makes loaded data safe to work on: every list member a list of records,
// `conversations` a map of lists, `settings` a record. Absent and null members
// become empty quietly; a member of the wrong type is replaced too, but named
// in the result so the caller can keep the original file first. So are the
// records no action could work with: an employee without a text name, a
// recurring task the schedule rules refuse.
//
// Text the screens show must be text: a record there cannot even be turned
// into text ({"toString": 0}) and would take down every screen that shows it.
// Such a field is emptied (a task's status and priority take a new task's)
// and named; null it becomes empty quietly, absent it stays absent. A memory
// note that is not text is dropped and named.
import type { CompanyData } from "./model";
import { isRecord } from "./paths";
import { scheduleProblem } from "./schedule";
import { storedText } from "./storedText";

const LIST_MEMBERS = ["employees", "skills", "tasks", "projects", "activity", "connectors", "schedules"] as const;
export const TASK_LISTS = ["comments", "history", "attachments"] as const;

type Rec = Record<string, unknown>;

/** The fields shown as text, per kind of record, with what replaces a value that is not text. */
export const TEXT_FIELDS = {
  employee: { title: "", department: "", emoji: "", persona: "", createdAt: "" },
  task: { title: "", details: "", status: "backlog", priority: "medium", createdAt: "", updatedAt: "" },
  comment: { author: "", text: "", date: "" },
  history: { author: "", change: "", date: "" },
  attachment: { name: "", path: "", addedBy: "", date: "" },
  project: { name: "", goal: "", code: "", readme: "", createdAt: "" },
  skill: { name: "", summary: "", content: "", createdAt: "" },
  activity: { text: "", date: "" },
  chat: { text: "", date: "" },
} satisfies Record<string, Record<string, string>>;

// A large company holds hundreds of thousands of these records: the fields are
// listed once, and a record's name for the owner is only made when it is needed.
const textFieldLists = Object.fromEntries(Object.entries(TEXT_FIELDS).map(([kind, fields]) => [kind, Object.entries(fields)])) as Record<
  keyof typeof TEXT_FIELDS,
  [string, string][]
>;

/** Makes the fields of `rec` shown as text hold text; notes the ones that held something else. */
function textFields(rec: Rec, kind: keyof typeof TEXT_FIELDS, where: () => string, dropped: string[]): void {
  const fields = textFieldLists[kind];
  for (let f = 0; f < fields.length; f++) {
    const key = fields[f][0];
    const v = rec[key];
    if (typeof v === "string" || v === undefined) continue;
    if (v !== null) dropped.push(`${where()} ${key}`);
    rec[key] = fields[f][1];
  }
}

/** textFields over a list of records, named by their place only when one is noted (no closure per record). */
function textFieldsOfList(list: Rec[], kind: keyof typeof TEXT_FIELDS, nameAt: (i: number) => string, dropped: string[]): void {
  for (let i = 0; i < list.length; i++) {
    const before = dropped.length;
    textFields(list[i], kind, NO_NAME, dropped);
    for (let j = before; j < dropped.length; j++) dropped[j] = `${nameAt(i)}${dropped[j]}`;
  }
}

const NO_NAME = () => "";

/** How a record is named to the owner: by the first of its fields that is text. */
function nameOf(...fields: unknown[]): string {
  return fields.find((f): f is string => typeof f === "string" && f !== "") ?? storedText(fields[fields.length - 1]);
}

/** Replaces `owner[key]` by a list of records; notes what had to be dropped. */
function recordList(owner: Rec, key: string, where: string | (() => string), dropped: string[]): Rec[] {
  const named = () => (typeof where === "string" ? where : where());
  const v = owner[key];
  if (v === undefined || v === null) {
    const empty: Rec[] = [];
    owner[key] = empty;
    return empty;
  }
  if (!Array.isArray(v)) {
    dropped.push(named());
    const empty: Rec[] = [];
    owner[key] = empty;
    return empty;
  }
  for (let i = 0; i < v.length; i++) {
    if (!isRecord(v[i])) {
      dropped.push(`${named()}[${i}]`);
      const kept = v.filter(isRecord);
      owner[key] = kept;
      return kept;
    }
  }
  return v as Rec[];
}

function record(owner: Rec, key: string, where: string, dropped: string[]): Rec {
  const v = owner[key];
  if (isRecord(v)) return v;
  if (v !== undefined && v !== null) dropped.push(where);
  const empty: Rec = {};
  owner[key] = empty;
  return empty;
}

const isText = (v: unknown) => typeof v === "string" || v === undefined;

/**
 * Whether repairTask would leave the task as it is, as it leaves every task
 * the store wrote. Each field is named outright: the engine reads a field
 * named in the code far faster than one named by a variable (textFields), and
 * a large company's file holds hundreds of thousands of these records.
 * Follows TEXT_FIELDS and TASK_LISTS (shapes.test.ts holds them together).
 */
function taskIsSound(task: Rec): boolean {
  const { comments, history, attachments } = task;
  if (!Array.isArray(comments) || !Array.isArray(history) || !Array.isArray(attachments)) return false;
  if (!(isText(task.title) && isText(task.details) && isText(task.status) && isText(task.priority) && isText(task.createdAt) && isText(task.updatedAt))) {
    return false;
  }
  for (let i = 0; i < comments.length; i++) {
    const c: unknown = comments[i];
    if (!isRecord(c) || !(isText(c.author) && isText(c.text) && isText(c.date))) return false;
  }
  for (let i = 0; i < history.length; i++) {
    const h: unknown = history[i];
    if (!isRecord(h) || !(isText(h.author) && isText(h.change) && isText(h.date))) return false;
  }
  for (let i = 0; i < attachments.length; i++) {
    const a: unknown = attachments[i];
    if (!isRecord(a) || !(isText(a.name) && isText(a.path) && isText(a.addedBy) && isText(a.date))) return false;
  }
  return true;
}

/**
 * Repairs one task (a record) in place, as coerceShapes does each of them;
 * notes what had to be dropped. Whether the task may have been altered.
 */
export function repairTask(task: Rec, dropped: string[]): boolean {
  if (taskIsSound(task)) return false;
  const which = () => `task ${storedText(task.number ?? task.id)}`;
  for (const key of TASK_LISTS) recordList(task, key, () => `${which()} ${key}`, dropped);
  textFields(task, "task", which, dropped);
  textFieldsOfList(task.comments as Rec[], "comment", (i) => `${which()} comment ${i + 1}`, dropped);
  textFieldsOfList(task.history as Rec[], "history", (i) => `${which()} history line ${i + 1}`, dropped);
  textFieldsOfList(task.attachments as Rec[], "attachment", (i) => `${which()} attachment ${i + 1}`, dropped);
  return true;
}

/**
 * Repairs the shapes in place; returns where non-empty values had to be
 * dropped. `tasksRepaired`, when given, is what repairTask dropped over every
 * record among the tasks, already run on each of them as it was read.
 */
export function coerceShapes(data: CompanyData, parsedSettings?: unknown, tasksRepaired?: readonly string[]): string[] {
  const dropped: string[] = [];
  const d = data as unknown as Rec;
  if (parsedSettings !== undefined && parsedSettings !== null && !isRecord(parsedSettings)) dropped.push("settings");
  record(d, "settings", "settings", dropped);
  for (const key of LIST_MEMBERS) recordList(d, key, key, dropped);

  if (tasksRepaired) for (const what of tasksRepaired) dropped.push(what);
  else for (const task of data.tasks as unknown as Rec[]) repairTask(task, dropped);
  for (const p of data.projects as unknown as Rec[]) textFields(p, "project", () => `project ${nameOf(p.name, p.code, p.id)}`, dropped);
  for (const k of data.skills as unknown as Rec[]) textFields(k, "skill", () => `skill ${nameOf(k.name, k.id)}`, dropped);
  textFieldsOfList(data.activity as unknown as Rec[], "activity", (i) => `activity line ${i + 1}`, dropped);
  const named = (data.employees as unknown as Rec[]).filter((e) => {
    if (typeof e.name === "string") return true;
    dropped.push(`employee ${storedText(e.id)} name`);
    return false;
  });
  if (named.length !== data.employees.length) d.employees = named;
  for (const e of named) {
    const who = `employee ${storedText(e.name)}`;
    textFields(e, "employee", () => who, dropped);
    if (e.memoryNotes === undefined || e.memoryNotes === null) e.memoryNotes = [];
    else if (!Array.isArray(e.memoryNotes)) {
      dropped.push(`${who} memoryNotes`);
      e.memoryNotes = [];
    } else if (!e.memoryNotes.every((n) => typeof n === "string")) {
      e.memoryNotes.forEach((n, i) => {
        if (typeof n !== "string") dropped.push(`${who} memory note ${i + 1}`);
      });
      e.memoryNotes = e.memoryNotes.filter((n) => typeof n === "string");
    }
    record(e, "monthlySpend", `${who} monthlySpend`, dropped);
    record(e, "monthlyTokens", `${who} monthlyTokens`, dropped);
  }

  const sound = (data.schedules as unknown as Rec[]).filter((x) => {
    const problem = scheduleProblem(x);
    if (problem === null) return true;
    dropped.push(`recurring task “${storedText(x.title)}”: ${problem}`);
    return false;
  });
  if (sound.length !== data.schedules.length) d.schedules = sound;

  const chats = record(d, "conversations", "conversations", dropped);
  for (const id of Object.keys(chats)) {
    const v = chats[id];
    if (v === null || v === undefined) {
      delete chats[id];
      continue;
    }
    const who = named.find((e) => e.id === id)?.name ?? id;
    recordList(chats, id, `chat ${id}`, dropped).forEach((m, i) => textFields(m, "chat", () => `chat with ${storedText(who)} message ${i + 1}`, dropped));
  }
  return dropped;
}
