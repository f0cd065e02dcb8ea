// The agent test kit with the work entry points (task start, review, mention
// answers, README, starter skills) wired into the store's hooks, so that the
// store's own workflow starts them as it does in the application.
import { storeEnvOf } from "../../store/companyStore";
import type { CompanyData } from "../../store/model";
import { makeAgentKit, type AgentKit } from "./agentKit";
import { workHooks, type WorkHookName } from "../workHooks";

export * from "./agentKit";

/** A kit whose store runs the named work hooks for real (all of them by default); the rest are recorded. */
export async function makeWorkKit(
  data: Partial<CompanyData> = {},
  live: readonly WorkHookName[] = Object.keys(workHooks) as WorkHookName[],
): Promise<AgentKit> {
  const kit = await makeAgentKit(data);
  const hooks = storeEnvOf(kit.store).hooks;
  for (const name of live) {
    const real = workHooks[name] as (...args: unknown[]) => unknown;
    (hooks as unknown as Record<string, unknown>)[name] = (...args: unknown[]) => {
      kit.calls.push([name, ...args.slice(1)]);
      return real(...args);
    };
  }
  return kit;
}
