// Test kit for agent turns: a company store on the Node platform in a
// temporary folder, the fake model provider on loopback (real HTTP, real wire
// formats) standing in for every public provider, the agent's own hooks, and
// recorded calls of the hooks that belong to later subsystems.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { startFakeProvider, type FakeProvider, type RecordedRequest } from "../../../tests/fixtures/fakeProvider";
import { overrideBuildSettings } from "../../buildSettings";
import { installPlatform } from "../../platform";
import { createNodePlatform, type NodePlatform } from "../../platform/node";
import { setModelClientDeps } from "../../providers/http";
import { companyFilesOf, createCompanyStore } from "../../store/companyStore";
import type { StoreHooks } from "../../store/hooks";
import { recordedHooks, type HookCall } from "../../store/testing/recordedHooks";
import {
  defaultSettings,
  emptyCompanyData,
  newTask,
  type ChatMessage,
  type CompanyData,
  type CompanySettings,
  type EmployeeRecord,
  type TaskRecord,
} from "../../store/model";
import type { CompanyStoreState, StoreApi } from "../../store/storeTypes";
import { cancelAgentTurn, runAgentTurn } from "../turn";
import { employee as hiredEmployee } from "../../store/testing/storeKit";

export const COMPANY_ID = "company-test";

export type { HookCall };

export interface AgentKit {
  store: StoreApi;
  fake: FakeProvider;
  platform: NodePlatform;
  /** Calls of the hooks of later subsystems (runTask, runReview, notifyAll, ...), without the store. */
  calls: HookCall[];
  callsOf(name: keyof StoreHooks): unknown[][];
  state(): CompanyStoreState;
  data(): CompanyData;
  employee(id: string): EmployeeRecord | undefined;
  task(id: string): TaskRecord | undefined;
  chat(id: string): ChatMessage[];
  activity(): string[];
  close(): Promise<void>;
}

/** Settings with keys for the two providers the tests use, over the defaults. */
export function testSettings(over: Partial<CompanySettings> = {}): CompanySettings {
  return { ...defaultSettings(), anthropicKey: "sk-ant-test-key", openaiKey: "sk-openai-test-key", ...over };
}

export function worker(id: string, over: Partial<EmployeeRecord> = {}): EmployeeRecord {
  return hiredEmployee(id.charAt(0).toUpperCase() + id.slice(1), { id, title: "Engineer", department: "R&D", ...over });
}

export function boardTask(id: string, number: number, over: Partial<TaskRecord> = {}): TaskRecord {
  return { ...newTask(`Task ${number}`), id, number, ...over };
}

/**
 * A store on the Node platform with the agent turn wired in and the fake
 * provider behind every model; the other hooks record their calls, except those
 * `live` makes (given the kit's call list, to record them too).
 */
export async function makeAgentKit(
  data: Partial<CompanyData> = {},
  live: (calls: HookCall[]) => Partial<StoreHooks> = () => ({}),
): Promise<AgentKit> {
  const root = await mkdtemp(join(tmpdir(), "ormex-agent-"));
  const platform = createNodePlatform({ root });
  installPlatform(platform);
  const fake = await startFakeProvider();
  overrideBuildSettings(fake.buildSettings());
  // Retry pauses of the model client are real waits of seconds; tests need none.
  setModelClientDeps({ sleep: async () => {} });

  const calls: HookCall[] = [];
  const hooks: StoreHooks = {
    ...recordedHooks(calls),
    runAgentTurn: async (store, employeeId, text, options) => {
      await runAgentTurn(store, employeeId, text, options);
    },
    cancelAgentTurn,
    syncTelegramBot: () => {},
    onTelegramStatus: () => {},
    ...live(calls),
  };
  const store = createCompanyStore({ platform, hooks });
  const files = companyFilesOf(store);
  files.setCurrentCompanyId(COMPANY_ID);
  await files.ensureFolder(files.companyFolderPath(COMPANY_ID));
  store.setState({ data: { ...emptyCompanyData(), settings: testSettings(), ...data }, ready: true, companyId: COMPANY_ID });

  return {
    store,
    fake,
    platform,
    calls,
    callsOf: (name) => calls.filter((c) => c[0] === name).map((c) => c.slice(1)),
    state: () => store.getState(),
    data: () => store.getState().data,
    employee: (id) => store.getState().data.employees.find((e) => e.id === id),
    task: (id) => store.getState().data.tasks.find((t) => t.id === id),
    chat: (id) => store.getState().data.conversations[id] ?? [],
    activity: () => store.getState().data.activity.map((a) => a.text).reverse(),
    async close() {
      await files.flush().catch(() => undefined);
      await fake.close();
      setModelClientDeps(null);
      overrideBuildSettings(null);
      await rm(root, { recursive: true, force: true });
    },
  };
}

/** The tool results an Anthropic-wire request carried back, in order. */
export function toolResultsOf(request: RecordedRequest): { tool_use_id: string; content: string }[] {
  const out: { tool_use_id: string; content: string }[] = [];
  for (const m of request.body?.messages ?? []) {
    if (!Array.isArray(m.content)) continue;
    for (const part of m.content) if (part.type === "tool_result") out.push(part);
  }
  return out;
}

/** The text the last user item of an Anthropic-wire request carried. */
export function lastUserText(request: RecordedRequest): string {
  const messages = request.body?.messages ?? [];
  const last = messages[messages.length - 1];
  if (typeof last?.content === "string") return last.content;
  return (last?.content ?? []).map((p: { text?: string }) => p.text ?? "").join("");
}

/** Waits until the predicate holds, checking every few milliseconds. */
export async function until(predicate: () => boolean | Promise<boolean>, timeoutMs = 10_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!(await predicate())) {
    if (Date.now() > end) throw new Error("condition not reached in time");
    await new Promise((r) => setTimeout(r, 5));
  }
}
