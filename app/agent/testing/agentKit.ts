// The agent's test kit: one company open in a store (the store kit's
// workflow kit), the fake model provider on loopback (real HTTP, real wire
// formats) standing in for every public provider, the agent turn wired in,
// and recorded calls of the hooks that belong to later subsystems; with
// `makeWorkKit`, the work entry points (task start, review, mention answers,
// README, starter skills) run for real as the store's workflow starts them.
import { startFakeProvider, type FakeProvider, type RecordedRequest } from "../../../tests/fixtures/fakeProvider";
import { overrideBuildSettings } from "../../buildSettings";
import { setModelClientDeps } from "../../providers/http";
import type { StoreHooks } from "../../store/hooks";
import type { StoreApi } from "../../store/storeTypes";
import {
  defaultSettings,
  emptyCompanyData,
  newID,
  type ChatMessage,
  type CompanyData,
  type CompanySettings,
  type EmployeeRecord,
} from "../../store/model";
import { boardTask, employee as hiredEmployee, makeWorkflowKit, recordedHook, type HookCall, type WorkflowKit } from "../../store/testing/storeKit";
import { cancelAgentTurn, runAgentTurn } from "../turn";
import { workHooks, type WorkHookName } from "../workHooks";

export const COMPANY_ID = "company-test";

export { boardTask, type HookCall };

export interface AgentKit extends WorkflowKit {
  fake: FakeProvider;
  chat(id: string): ChatMessage[];
  activity(): string[];
}

/** Settings with keys for the two providers the tests use, over the defaults. */
export function testSettings(over: Partial<CompanySettings> = {}): CompanySettings {
  return { ...defaultSettings(), anthropicKey: "sk-ant-test-key", openaiKey: "sk-openai-test-key", ...over };
}

/** An employee known by id (its name is the id, capitalised), an engineer on the default model. */
export function worker(id: string, over: Partial<EmployeeRecord> = {}): EmployeeRecord {
  return hiredEmployee(id.charAt(0).toUpperCase() + id.slice(1), { id, title: "Engineer", department: "R&D", ...over });
}

/** A plain employee with a fresh id, for the prompt and tool list builders. */
export function employee(fields: Partial<EmployeeRecord> = {}): EmployeeRecord {
  return hiredEmployee("Ada", {
    id: newID(),
    title: "Engineer",
    department: "R&D",
    allowFiles: false,
    createdAt: new Date().toISOString(),
    ...fields,
  });
}

export function companyData(fields: Partial<CompanyData> = {}): CompanyData {
  return { ...emptyCompanyData(), ...fields };
}

/**
 * A store with the agent turn wired in and the fake provider behind every
 * model; the other hooks record their calls, except those `live` makes (given
 * the kit's call list, to record them too). The store reads the real clock.
 */
export async function makeAgentKit(
  data: Partial<CompanyData> = {},
  live: (calls: HookCall[]) => Partial<StoreHooks> = () => ({}),
): Promise<AgentKit> {
  const fake = await startFakeProvider();
  overrideBuildSettings(fake.buildSettings());
  // Retry pauses of the model client are real waits of seconds; tests need none.
  setModelClientDeps({ sleep: async () => {} });
  const kit = await makeWorkflowKit(
    { settings: testSettings(), ...data },
    {
      now: null,
      companyId: COMPANY_ID,
      live: (calls) => ({
        runAgentTurn: async (store, employeeId, text, options) => {
          await runAgentTurn(store, employeeId, text, options);
        },
        cancelAgentTurn,
        syncTelegramBot: () => {},
        onTelegramStatus: () => {},
        ...live(calls),
      }),
    },
  );
  return {
    ...kit,
    fake,
    chat: (id) => kit.data().conversations[id] ?? [],
    activity: () => kit.data().activity.map((a) => a.text).reverse(),
    async close() {
      await kit.close().catch(() => undefined);
      await fake.close();
      setModelClientDeps(null);
      overrideBuildSettings(null);
    },
  };
}

/** A kit whose store runs the named work hooks for real (all of them by default), recording their calls; the rest are only recorded. */
export function makeWorkKit(
  data: Partial<CompanyData> = {},
  live: readonly WorkHookName[] = Object.keys(workHooks) as WorkHookName[],
): Promise<AgentKit> {
  return makeAgentKit(data, (calls) => {
    const hooks: Partial<StoreHooks> = {};
    for (const name of live) liveHook(hooks, calls, name);
    return hooks;
  });
}

function liveHook<K extends WorkHookName>(to: Partial<StoreHooks>, calls: HookCall[], name: K): void {
  const real = workHooks[name] as (store: StoreApi, ...args: unknown[]) => Promise<void>;
  to[name] = recordedHook(calls, name, real) as StoreHooks[K];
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
