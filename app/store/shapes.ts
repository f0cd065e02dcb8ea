// Makes loaded data safe to work on: every list member a list of records,
// `conversations` a map of lists, `settings` a record. Absent and null members
// become empty quietly; a member of the wrong type is replaced too, but named
// in the result so the caller can keep the original file first. So are the
// records no action could work with: an employee without a text name, a
// recurring task the schedule rules refuse.
import type { CompanyData } from "./model";
import { isRecord } from "./paths";
import { scheduleProblem } from "./schedule";
import { storedText } from "./storedText";

const LIST_MEMBERS = ["employees", "skills", "tasks", "projects", "activity", "connectors", "schedules"] as const;
const TASK_LISTS = ["comments", "history", "attachments"] as const;

type Rec = Record<string, unknown>;

/** Replaces `owner[key]` by a list of records; notes what had to be dropped. */
function recordList(owner: Rec, key: string, where: string, dropped: string[]): Rec[] {
  const v = owner[key];
  if (v === undefined || v === null) {
    const empty: Rec[] = [];
    owner[key] = empty;
    return empty;
  }
  if (!Array.isArray(v)) {
    dropped.push(where);
    const empty: Rec[] = [];
    owner[key] = empty;
    return empty;
  }
  for (let i = 0; i < v.length; i++) {
    if (!isRecord(v[i])) {
      dropped.push(`${where}[${i}]`);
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

/** Repairs the shapes in place; returns where non-empty values had to be dropped. */
export function coerceShapes(data: CompanyData, parsedSettings?: unknown): string[] {
  const dropped: string[] = [];
  const d = data as unknown as Rec;
  if (parsedSettings !== undefined && parsedSettings !== null && !isRecord(parsedSettings)) dropped.push("settings");
  record(d, "settings", "settings", dropped);
  for (const key of LIST_MEMBERS) recordList(d, key, key, dropped);

  for (const task of data.tasks as unknown as Rec[]) {
    for (const key of TASK_LISTS) recordList(task, key, `task ${storedText(task.number ?? task.id)} ${key}`, dropped);
  }
  const named = (data.employees as unknown as Rec[]).filter((e) => {
    if (typeof e.name === "string") return true;
    dropped.push(`employee ${storedText(e.id)} name`);
    return false;
  });
  if (named.length !== data.employees.length) d.employees = named;
  for (const e of named) {
    const who = `employee ${storedText(e.name)}`;
    if (e.memoryNotes === undefined || e.memoryNotes === null) e.memoryNotes = [];
    else if (!Array.isArray(e.memoryNotes)) {
      dropped.push(`${who} memoryNotes`);
      e.memoryNotes = [];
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
    recordList(chats, id, `chat ${id}`, dropped);
  }
  return dropped;
}
