// Factories of new records and the small helpers every part of the store uses.
import type { CompanyData, CompanySettings, MonthKey, ScheduleRecord, TaskRecord } from "./model";

/** A new random version-4 UUID, lower-case. */
export function newID(): string {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  const b = new Uint8Array(16);
  c.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/** Decimal text padded on the left with "0" to at least two characters. */
export function pad2(n: number): string {
  return String(n).padStart(2, "0");
}

/** Local year and month of the date ("2026-03"). */
export function monthKeyOf(date: Date = new Date()): MonthKey {
  return `${String(date.getFullYear()).padStart(4, "0")}-${pad2(date.getMonth() + 1)}`;
}

/** Stored time text: 24-character UTC ISO 8601 with milliseconds. */
export function isoTime(date: Date = new Date()): string {
  return date.toISOString();
}

export function defaultSettings(): CompanySettings {
  return {
    anthropicKey: "",
    anthropicAuthMode: "apikey",
    openaiKey: "",
    openaiAuthMode: "apikey",
    geminiKey: "",
    xaiKey: "",
    openrouterKey: "",
    ollamaBaseURL: "http://localhost:11434",
    ollamaCloudKey: "",
    theme: "system",
    companyName: "My Company",
    companyInstructions: "",
    maxAgentIterations: 12,
    serviceCredentials: "",
    telegramEnabled: false,
    telegramBotToken: "",
    telegramChatID: "",
    telegramMuted: false,
    ntfyEnabled: false,
    ntfyTopic: "",
    reviewMode: "off",
    reviewerID: null,
    maxReviewRounds: 2,
    reviewSubtasks: false,
  };
}

export function emptyCompanyData(): CompanyData {
  return {
    employees: [],
    skills: [],
    tasks: [],
    projects: [],
    activity: [],
    conversations: {},
    settings: defaultSettings(),
    connectors: [],
    schedules: [],
  };
}

/** A new backlog task; `addTask` numbers it. */
export function newTask(title: string, details = "", now: Date = new Date()): TaskRecord {
  const t = isoTime(now);
  return {
    id: newID(),
    number: 0,
    title,
    details,
    status: "backlog",
    priority: "medium",
    assigneeID: null,
    projectID: null,
    parentTaskID: null,
    comments: [],
    history: [],
    attachments: [],
    createdAt: t,
    updatedAt: t,
  };
}

export function newSchedule(title = "", now: Date = new Date()): ScheduleRecord {
  return {
    id: newID(),
    title,
    details: "",
    assigneeID: null,
    projectID: null,
    priority: "medium",
    kind: "weekly",
    hour: 9,
    minute: 0,
    weekday: 2,
    dayOfMonth: 1,
    everyHours: 4,
    runAt: isoTime(new Date(now.getTime() + 3_600_000)),
    enabled: true,
    lastRunAt: null,
    nextRunAt: null,
    createdAt: isoTime(now),
  };
}
