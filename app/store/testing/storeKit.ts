// The store's test kit. Two ways to hold a company:
// - `makeKit`: a temporary data folder on a Node host, stores standing for
//   windows that start as the application starts them (files, registry, saves);
// - `makeWorkflowKit`: one company already open in a store, a clock the test
//   sets, and hooks that record their calls, for the actions and the workflow.
// Plus record builders and helpers over the company files.
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterEach, beforeEach, vi } from "vitest";

import { installPlatform } from "../../platform";
import { createNodePlatform, NodeHost, type NodePlatform } from "../../platform/node";
import { companyFilesOf, createCompanyStore } from "../companyStore";
import { defaultStoreHooks, type StoreHooks } from "../hooks";
import { emptyCompanyData, newTask, type CompanyData, type EmployeeRecord, type TaskRecord } from "../model";
import type { CompanyStoreState, StoreApi, StoreEnvInput } from "../storeTypes";

// ---- Hooks ----------------------------------------------------------------

export type RecordingHooks = { [K in keyof StoreHooks]: ReturnType<typeof vi.fn> & StoreHooks[K] };

/** The application's default hooks (or the given ones) as mocks. */
export function recordingHooks(overrides: Partial<StoreHooks> = {}): RecordingHooks {
  const base = { ...defaultStoreHooks(), ...overrides };
  const out: Record<string, unknown> = {};
  for (const [k, fn] of Object.entries(base)) out[k] = vi.fn(fn as (...a: unknown[]) => unknown);
  return out as RecordingHooks;
}

export type HookCall = [name: keyof StoreHooks, ...args: unknown[]];

/** Hooks that record each call (without the calling store) and do nothing else, so a test sees what the store asked of its subsystems. */
export function recordedHooks(calls: HookCall[]): StoreHooks {
  const later =
    (name: keyof StoreHooks) =>
    (_store: StoreApi, ...args: unknown[]): Promise<void> => {
      calls.push([name, ...args]);
      return Promise.resolve();
    };
  const now =
    (name: keyof StoreHooks) =>
    (_store: StoreApi, ...args: unknown[]): void => {
      calls.push([name, ...args]);
    };
  return {
    runTask: later("runTask"),
    runReview: later("runReview"),
    runAgentTurn: later("runAgentTurn"),
    answerCommentMention: later("answerCommentMention"),
    answerChatMention: later("answerChatMention"),
    regenerateProjectReadme: later("regenerateProjectReadme"),
    cancelAgentTurn: now("cancelAgentTurn"),
    createStarterSkills: later("createStarterSkills"),
    notifyAll: later("notifyAll"),
    syncTelegramBot: now("syncTelegramBot"),
    onTelegramStatus: now("onTelegramStatus"),
    disconnectConnector: now("disconnectConnector"),
  };
}

/** Wraps a real hook so that its calls are recorded too. */
export function recordedHook<A extends unknown[], R>(
  calls: HookCall[],
  name: keyof StoreHooks,
  real: (store: StoreApi, ...args: A) => R,
): (store: StoreApi, ...args: A) => R {
  return (store, ...args) => {
    calls.push([name, ...args]);
    return real(store, ...args);
  };
}

// ---- Windows on a data folder ----------------------------------------------

export interface Kit {
  root: string;
  host: NodeHost;
  /** The platform of window "main". */
  platform: NodePlatform;
  /** The absolute path of a file under the data folder. */
  abs(relative: string): string;
  /** A store standing for one window. */
  window(opts?: Partial<StoreEnvInput> & { label?: string }): { store: StoreApi; hooks: RecordingHooks; platform: NodePlatform };
  dispose(): Promise<void>;
}

export async function makeKit(): Promise<Kit> {
  const root = await mkdtemp(join(tmpdir(), "ormex-store-"));
  const host = new NodeHost({ root });
  const platform = host.platformFor("main");
  let n = 0;
  const stores: StoreApi[] = [];
  return {
    root,
    host,
    platform,
    abs: (relative) => join(host.folders.appData, relative),
    window(opts = {}) {
      const label = opts.label ?? (n++ === 0 ? "main" : `company-${n}`);
      const p = label === "main" ? platform : host.platformFor(label);
      const hooks = recordingHooks();
      const store = createCompanyStore({ platform: p, hooks: opts.hooks ?? hooks, ...opts });
      stores.push(store);
      return { store, hooks, platform: p };
    },
    async dispose() {
      // Let pending and running saves end first, so none writes into a folder being removed.
      await Promise.all(stores.map((s) => companyFilesOf(s).flush().catch(() => undefined)));
      await rm(root, { recursive: true, force: true, maxRetries: 5 });
    },
  };
}

/**
 * A fresh kit for each test of the file, handed to `keep`, and disposed after
 * the test with fake timers, stubbed globals and mocks undone first (so no
 * timer of a failing test writes into a folder being removed). The console's
 * errors are silenced: the store reports failures there.
 */
export function kitPerTest(keep: (kit: Kit) => void): void {
  let current: Kit | undefined;
  beforeEach(async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    current = await makeKit();
    keep(current);
  });
  afterEach(async () => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    await current?.dispose();
  });
}

/** Shows `data` (over empty data) as the company `companyId` in the store, without files. */
export function seed(store: StoreApi, data: Partial<CompanyData>, companyId = "c0ffee00-0000-4000-8000-0000000000aa"): void {
  store.setState({ data: { ...emptyCompanyData(), ...data }, companyId, ready: true });
}

// ---- The company files -----------------------------------------------------

export const COMPANY = "c0ffee00-0000-4000-8000-000000000001";
export const OTHER = "c0ffee00-0000-4000-8000-000000000002";
export const dataPath = (id = COMPANY) => `Ormex/companies/${id}/ormex-data.json`;

/** Fake timers for the save timers only; promises and the file service run for real. */
export const fakeTimers = () => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });

/** Files planted in and read from the data folder of the running test's kit (read at each call: every test makes its own). */
export function dataFileHelpers(kitOf: () => Kit) {
  async function put(relative: string, text: string) {
    await mkdir(dirname(kitOf().abs(relative)), { recursive: true });
    await writeFile(kitOf().abs(relative), text);
  }
  const read = (relative: string) => readFile(kitOf().abs(relative), "utf8");
  const readJson = async (relative: string) => JSON.parse(await read(relative));
  async function registryOf(...ids: string[]) {
    await put("Ormex/companies.json", JSON.stringify({ companies: ids.map((id) => ({ id, name: id, createdAt: "t" })), activeId: ids[0], mode: "switcher", switcherKeepRunning: false }));
  }
  async function startedWindow(opts: Parameters<Kit["window"]>[0] = {}): Promise<StoreApi> {
    const { store } = kitOf().window(opts);
    await store.getState().init();
    return store;
  }
  return { put, read, readJson, registryOf, startedWindow };
}

// ---- One open company ------------------------------------------------------

/** A store with `data` (over empty data) open as company `companyId`, its folder made, as after a switch. */
export async function openCompanyStore(input: StoreEnvInput, companyId: string, data: Partial<CompanyData>): Promise<StoreApi> {
  const store = createCompanyStore(input);
  const files = companyFilesOf(store);
  files.setCurrentCompanyId(companyId);
  await files.ensureFolder(files.companyFolderPath(companyId));
  store.setState({ data: { ...emptyCompanyData(), ...data }, ready: true, companyId });
  return store;
}

export interface WorkflowKit {
  store: StoreApi;
  platform: NodePlatform;
  /** Every recorded hook call, without the store argument. */
  calls: HookCall[];
  /** The store's clock; with `now: null` the store reads the real time and this is unused. */
  clock: { now: Date };
  state(): CompanyStoreState;
  data(): CompanyData;
  /** The calls of one hook, their arguments without the store. */
  callsOf(name: keyof StoreHooks): unknown[][];
  notices(): { title: string; body: string }[];
  employee(id: string): EmployeeRecord | undefined;
  task(id: string): TaskRecord | undefined;
  close(): Promise<void>;
}

export interface WorkflowKitOptions {
  /** The store's time (default 2026-03-09 08:00 UTC); null for the real clock. */
  now?: Date | null;
  companyId?: string;
  /** Hooks that run for real instead of only being recorded; given the kit's call list, to record them too. */
  live?: (calls: HookCall[]) => Partial<StoreHooks>;
}

export async function makeWorkflowKit(data: Partial<CompanyData> = {}, opts: WorkflowKitOptions = {}): Promise<WorkflowKit> {
  const { now = new Date("2026-03-09T08:00:00.000Z"), companyId = "workflow-test", live = () => ({}) } = opts;
  const root = await mkdtemp(join(tmpdir(), "ormex-workflow-"));
  const platform = createNodePlatform({ root });
  installPlatform(platform);
  const calls: HookCall[] = [];
  const clock = { now: now ?? new Date() };
  const hooks: StoreHooks = { ...recordedHooks(calls), ...live(calls) };
  const store = await openCompanyStore({ platform, hooks, ...(now ? { now: () => new Date(clock.now.getTime()) } : {}) }, companyId, data);

  const callsOf = (name: keyof StoreHooks) => calls.filter((c) => c[0] === name).map((c) => c.slice(1));
  return {
    store,
    platform,
    calls,
    clock,
    state: () => store.getState(),
    data: () => store.getState().data,
    callsOf,
    notices: () => callsOf("notifyAll").map(([title, body]) => ({ title: title as string, body: body as string })),
    employee: (id) => store.getState().data.employees.find((e) => e.id === id),
    task: (id) => store.getState().data.tasks.find((t) => t.id === id),
    async close() {
      try {
        // The debounced save must land before its folder goes.
        await companyFilesOf(store).flush();
      } finally {
        await rm(root, { recursive: true, force: true });
      }
    },
  };
}

// ---- Records -----------------------------------------------------------------

/** An active employee with the hire defaults. */
export function employee(name: string, over: Partial<EmployeeRecord> = {}): EmployeeRecord {
  return {
    id: `emp-${name.toLowerCase().replace(/\W+/g, "-")}`,
    name,
    title: "Generalist",
    department: "General",
    emoji: "🧑💼",
    colorHex: "#5B8DEF",
    managerID: null,
    provider: "anthropic",
    modelID: "claude-sonnet-5",
    persona: "",
    status: "active",
    allowShell: false,
    allowFiles: true,
    learningEnabled: true,
    monthlyBudget: 0,
    monthlySpend: {},
    monthlyTokens: {},
    memoryNotes: [],
    createdAt: "2026-01-01T00:00:00.000Z",
    ...over,
  };
}

/** An employee known by id (its name is the id, capitalised) on the test model. */
export function staff(id: string, over: Partial<EmployeeRecord> = {}): EmployeeRecord {
  return employee(id.charAt(0).toUpperCase() + id.slice(1), { id, modelID: "test-model", ...over });
}

/** A backlog task with a fixed id and number. */
export function boardTask(id: string, number: number, over: Partial<TaskRecord> = {}): TaskRecord {
  return { ...newTask(`Task ${number}`, "", new Date("2026-01-01T00:00:00.000Z")), id, number, ...over };
}
