// Test kit: a temporary data folder with the Node platform, stores standing
// for windows, and hooks that record their calls.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, vi } from "vitest";

import { NodeHost, type NodePlatform } from "../../platform/node";
import { companyFilesOf, createCompanyStore } from "../companyStore";
import { defaultStoreHooks, type StoreHooks } from "../hooks";
import { emptyCompanyData, type CompanyData, type EmployeeRecord } from "../model";
import type { StoreApi, StoreEnvInput } from "../storeTypes";

export type RecordingHooks = { [K in keyof StoreHooks]: ReturnType<typeof vi.fn> & StoreHooks[K] };

export function recordingHooks(overrides: Partial<StoreHooks> = {}): RecordingHooks {
  const base = { ...defaultStoreHooks(), ...overrides };
  const out: Record<string, unknown> = {};
  for (const [k, fn] of Object.entries(base)) out[k] = vi.fn(fn as (...a: unknown[]) => unknown);
  return out as RecordingHooks;
}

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

/** Shows `data` (over empty data) as the company `companyId` in the store, without files. */
export function seed(store: StoreApi, data: Partial<CompanyData>, companyId = "c0ffee00-0000-4000-8000-0000000000aa"): void {
  store.setState({ data: { ...emptyCompanyData(), ...data }, companyId, ready: true });
}
