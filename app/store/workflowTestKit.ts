// A company store for the workflow tests: the Node platform in a temporary
// folder, a clock the test sets, and hooks that record their calls.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { installPlatform } from "../platform";
import { createNodePlatform, type NodePlatform } from "../platform/node";
import { companyFilesOf, createCompanyStore } from "./companyStore";
import type { StoreHooks } from "./hooks";
import { emptyCompanyData, type CompanyData, type EmployeeRecord, type TaskRecord, newTask } from "./model";
import type { CompanyStoreState, StoreApi } from "./storeTypes";
import { recordedHooks, type HookCall } from "./testing/recordedHooks";
import { employee as hiredEmployee } from "./testing/storeKit";

const COMPANY_ID = "workflow-test";

export type { HookCall };

export interface Kit {
  store: StoreApi;
  platform: NodePlatform;
  /** Every hook call, without the store argument. */
  calls: HookCall[];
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

export function staff(id: string, over: Partial<EmployeeRecord> = {}): EmployeeRecord {
  return hiredEmployee(id.charAt(0).toUpperCase() + id.slice(1), { id, modelID: "test-model", ...over });
}

export function boardTask(id: string, number: number, over: Partial<TaskRecord> = {}): TaskRecord {
  return { ...newTask(`Task ${number}`, "", new Date("2026-01-01T00:00:00.000Z")), id, number, ...over };
}

export async function makeKit(data: Partial<CompanyData> = {}, now = new Date("2026-03-09T08:00:00.000Z")): Promise<Kit> {
  const root = await mkdtemp(join(tmpdir(), "ormex-workflow-"));
  const platform = createNodePlatform({ root });
  installPlatform(platform);
  const calls: HookCall[] = [];
  const clock = { now };
  const hooks = recordedHooks(calls);
  const store = createCompanyStore({ platform, hooks, now: () => new Date(clock.now.getTime()) });
  const files = companyFilesOf(store);
  files.setCurrentCompanyId(COMPANY_ID);
  await files.ensureFolder(files.companyFolderPath(COMPANY_ID));
  store.setState({ data: { ...emptyCompanyData(), ...data }, ready: true, companyId: COMPANY_ID });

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
      // The debounced save must land before its folder goes.
      await files.flush();
      await rm(root, { recursive: true, force: true });
    },
  };
}
