// The company store against bare JSON: loading and normalising a large company,
// one save of it, and which records one task status change re-creates.
import { mkdtemp, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { NodeHost } from "../../app/platform/node";
import type { FsService, Platform } from "../../app/platform/types";
import { KeptRuns } from "../../app/platform/node/keptRuns";
import { wholeText } from "../../app/platform/wholeText";
import { companyFilesOf, createCompanyStore } from "../../app/store/companyStore";
import { normalizeCompanyData } from "../../app/store/normalize";
import {
  emptyCompanyData,
  type ActivityEntry,
  type ChatMessage,
  type CompanyData,
  type EmployeeRecord,
  type TaskRecord,
} from "../../app/store/model";

const COMPANY = "b3nc4000-0000-4000-8000-000000000001";

/** A small deterministic generator, so every run measures the same company. */
function rng(seed: number) {
  let x = seed >>> 0;
  return () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return (x >>> 0) / 0x1_0000_0000;
  };
}

const WORDS = "the report draft needs review before launch budget customer team design api latency fix deploy plan notes update schema page copy".split(" ");
/**
 * A task's history as the app writes it: its own texts, most with a dash or
 * curly quotes. A company's file holds such a character in nearly every task,
 * and text beyond ASCII costs the page more to read than plain words do.
 */
function historyLine(task: number, employee: string, line: number): string {
  const lines = [
    "Created the task",
    "Started working — moved to In Progress",
    "Complexity triaged as medium — working with Claude/claude-sonnet-5",
    `Queued — ${employee} is busy and will pick it up next`,
    `Produced file “report-${task}.md”`,
    `Sent to ${employee} for review`,
    "Moved to Review",
    `Approved in review by ${employee}`,
  ];
  return lines[line % lines.length];
}

/** What a company of some months adds beyond the store bench's: projects, subtasks, every state, schedules, no secrets. */
export interface CompanyExtras {
  projects: number;
  schedules: number;
  /** How many employees (the first ones) have a chat of chatLength messages; the others have none. */
  chats: number;
  /** Saved keys left out, so the file can be laid down directly as a host would find it. */
  withoutSecrets: boolean;
}

export function generateCompany(
  employees = 50,
  tasks = 5000,
  perTask = 10,
  activity = 500,
  chatLength = 200,
  extras?: CompanyExtras,
): CompanyData {
  const r = rng(42);
  const text = (n: number) => Array.from({ length: n }, () => WORDS[Math.floor(r() * WORDS.length)]).join(" ");
  const id = (p: string, i: number) => `${p}${String(i).padStart(8, "0")}-0000-4000-8000-000000000000`.slice(0, 36);
  const date = (i: number) => new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString();
  const data = emptyCompanyData();
  data.settings = extras?.withoutSecrets
    ? { ...data.settings, companyName: "Bench Co" }
    : { ...data.settings, anthropicKey: "sk-ant-bench-0000000000", companyName: "Bench Co", telegramBotToken: "123:bench" };
  for (let p = 0; p < (extras?.projects ?? 0); p++) {
    data.projects.push({ id: id("p", p), name: `Project ${p}`, goal: text(8), code: `P${p}`, paused: false, readme: text(30), createdAt: date(p) });
  }
  for (let e = 0; e < employees; e++) {
    const rec: EmployeeRecord = {
      id: id("e", e), name: `Employee ${e}`, title: "Engineer", department: "R&D", emoji: "🧑💼", colorHex: "#5B8DEF",
      managerID: e === 0 ? null : id("e", 0), provider: "anthropic", modelID: "claude-sonnet-5", persona: text(40),
      status: "active", allowShell: false, allowFiles: true, learningEnabled: true, monthlyBudget: 0,
      monthlySpend: { "2026-01": r() * 10 }, monthlyTokens: { "2026-01": Math.floor(r() * 1e6) },
      memoryNotes: Array.from({ length: 10 }, () => text(12)), createdAt: date(e),
    };
    data.employees.push(rec);
  }
  for (let t = 0; t < tasks; t++) {
    const task: TaskRecord = {
      id: id("t", t), number: t + 1, title: text(6), details: text(20), status: "inProgress", priority: "medium",
      assigneeID: id("e", t % employees), projectID: null, parentTaskID: null,
      ...(extras ? variety(t, extras.projects) : {}),
      comments: Array.from({ length: perTask }, (_, c) => ({ id: id(`c${c}`, t), author: `Employee ${c}`, text: text(4), date: date(t + c) })),
      history: Array.from({ length: perTask }, (_, h) => ({ id: id(`h${h}`, t), author: "You", change: historyLine(t, `Employee ${t % employees}`, h), date: date(t + h) })),
      attachments: [], createdAt: date(t), updatedAt: date(t),
    };
    data.tasks.push(task);
  }
  for (let s = 0; s < (extras?.schedules ?? 0); s++) {
    data.schedules.push({
      id: id("s", s), title: text(5), details: text(12), assigneeID: id("e", s % employees), projectID: null, priority: "medium",
      kind: "daily", hour: 9, minute: 0, weekday: 2, dayOfMonth: 1, everyHours: 24, runAt: date(s), enabled: true,
      lastRunAt: null, nextRunAt: "2099-01-01T09:00:00.000Z", createdAt: date(s),
    });
  }
  for (let a = 0; a < activity; a++) {
    const line: ActivityEntry = { id: id("a", a), kind: "tool", employeeID: id("e", a % employees), text: text(14), date: date(a) };
    data.activity.push(line);
  }
  for (let e = 0; e < (extras?.chats ?? employees); e++) {
    data.conversations[id("e", e)] = Array.from({ length: chatLength }, (_, m): ChatMessage => ({
      id: id(`m${m}`, e), role: m % 2 ? "assistant" : "user", text: text(10), date: date(m),
    }));
  }
  return data;
}

const STATES: TaskRecord["status"][] = ["backlog", "inProgress", "review", "blocked", "done", "done", "done", "backlog"];
const PRIORITIES: TaskRecord["priority"][] = ["low", "medium", "high", "urgent"];

/** Every state and priority, tasks spread over the projects (some without), every tenth task a subtask of the one before. */
function variety(t: number, projects: number): Partial<TaskRecord> {
  const id = (p: string, i: number) => `${p}${String(i).padStart(8, "0")}-0000-4000-8000-000000000000`.slice(0, 36);
  return {
    status: STATES[t % STATES.length],
    priority: PRIORITIES[t % PRIORITIES.length],
    projectID: projects > 0 && t % 5 !== 0 ? id("p", t % projects) : null,
    parentTaskID: t % 10 === 9 ? id("t", t - 1) : null,
  };
}

/** The same platform with its files in memory: what is left to measure is the store's own work. */
function inMemory(p: Platform): Platform {
  const files = new Map<string, string>();
  const kept = new KeptRuns();
  const fs: FsService = {
    ...p.fs,
    exists: async (path) => files.has(path),
    mkdir: async () => undefined,
    readTextFile: async (path) => {
      const text = files.get(path);
      if (text === undefined) throw new Error(`No such file: ${path}`);
      return text;
    },
    writeTextFile: async (path, text) => void files.set(path, await wholeText(text)),
    readJsonFile: async (path) => JSON.parse(await fs.readTextFile(path)),
    // Kept compact: laying it out is the file service's work, not the store's.
    writeJsonFile: async (path, compact, opts) => {
      const { text, runs } = await kept.join(path, compact, opts);
      files.set(path, text);
      await kept.written(path, opts?.id, runs);
    },
  };
  return { ...p, fs };
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

export interface Times {
  storeLoadMs: number;
  bareLoadMs: number;
  storeSaveMs: number;
  bareSaveMs: number;
  samples: Record<string, number[]>;
}

async function measure(platform: Platform, dataPath: string, barePath: string, rounds: number): Promise<{ times: Times; loaded: CompanyData }> {
  const fs = platform.fs;
  const opts = { baseDir: "appData" as const };
  const storeLoad: number[] = [];
  const bareLoad: number[] = [];
  const storeSave: number[] = [];
  const bareSave: number[] = [];
  let loaded: CompanyData = emptyCompanyData();

  // One warm-up round, then the measured ones; the two sides take turns in alternating order.
  for (let round = 0; round <= rounds; round++) {
    const sides = [
      async () => {
        const files = companyFilesOf(createCompanyStore({ platform }));
        const t0 = performance.now();
        const data = normalizeCompanyData(await files.loadData(COMPANY));
        const t1 = performance.now();
        await files.saveNow(COMPANY, data);
        const t2 = performance.now();
        if (round > 0) {
          storeLoad.push(t1 - t0);
          storeSave.push(t2 - t1);
        }
        loaded = data;
      },
      async () => {
        const t0 = performance.now();
        const data = JSON.parse(await fs.readTextFile(dataPath, opts));
        const t1 = performance.now();
        await fs.writeTextFile(barePath, JSON.stringify(data, null, 2), opts);
        const t2 = performance.now();
        if (round > 0) {
          bareLoad.push(t1 - t0);
          bareSave.push(t2 - t1);
        }
      },
    ];
    if (round % 2) sides.reverse();
    for (const side of sides) await side();
  }
  return {
    loaded,
    times: {
      storeLoadMs: median(storeLoad),
      bareLoadMs: median(bareLoad),
      storeSaveMs: median(storeSave),
      bareSaveMs: median(bareSave),
      samples: { storeLoad, bareLoad, storeSave, bareSave },
    },
  };
}

export interface StoreBenchResult {
  megabytes: number;
  rounds: number;
  onDisk: Times;
  inMemory: Times;
  tasks: number;
  tasksRecreated: number;
  commentListsRecreated: number;
  employeesRecreated: number;
  chatsRecreated: number;
}

export async function runStoreBench(rounds = 5): Promise<StoreBenchResult> {
  const root = await mkdtemp(join(tmpdir(), "ormex-bench-store-"));
  try {
    const host = new NodeHost({ root });
    const platform = host.platformFor("main");
    const fs = platform.fs;
    const opts = { baseDir: "appData" as const };
    const dataPath = `Ormex/companies/${COMPANY}/ormex-data.json`;
    const barePath = `Ormex/companies/${COMPANY}/bare.json`;

    const seedStore = createCompanyStore({ platform });
    await companyFilesOf(seedStore).saveNow(COMPANY, generateCompany());
    const megabytes = (await stat(join(host.folders.appData, dataPath))).size / 1e6;

    const onDisk = await measure(platform, dataPath, barePath, rounds);
    const memory = inMemory(platform);
    await memory.fs.writeTextFile(dataPath, await fs.readTextFile(dataPath, opts), opts);
    const inMem = await measure(memory, dataPath, barePath, rounds);
    const loaded = onDisk.loaded;

    // Identity: one status change re-creates the changed task and nothing else of the data's records.
    const store = createCompanyStore({ platform });
    store.setState({ data: loaded, companyId: COMPANY, ready: true });
    const before = store.getState().data;
    const target = before.tasks[Math.floor(before.tasks.length / 2)];
    store.getState().changeTaskStatus(target.id, "done", "You");
    const after = store.getState().data;
    const changed = <T>(a: T[], b: T[]) => a.filter((x, i) => x !== b[i]).length;
    await companyFilesOf(store).flush();

    return {
      megabytes,
      rounds,
      onDisk: onDisk.times,
      inMemory: inMem.times,
      tasks: after.tasks.length,
      tasksRecreated: changed(after.tasks, before.tasks),
      commentListsRecreated: changed(after.tasks.map((t) => t.comments), before.tasks.map((t) => t.comments)),
      employeesRecreated: changed(after.employees, before.employees),
      chatsRecreated: Object.keys(before.conversations).filter((k) => after.conversations[k] !== before.conversations[k]).length,
    };
  } finally {
    await rm(root, { recursive: true, force: true });
  }
}
