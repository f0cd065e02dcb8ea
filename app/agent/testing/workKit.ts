// The agent test kit with the work entry points (task start, review, mention
// answers, README, starter skills) wired into the store's hooks, so that the
// store's own workflow starts them as it does in the application.
import type { StoreHooks } from "../../store/hooks";
import type { CompanyData } from "../../store/model";
import { recordedHook } from "../../store/testing/recordedHooks";
import { makeAgentKit, type AgentKit } from "./agentKit";
import { workHooks, type WorkHookName } from "../workHooks";

export * from "./agentKit";

/** A kit whose store runs the named work hooks for real (all of them by default), recording their calls; the rest are only recorded. */
export function makeWorkKit(
  data: Partial<CompanyData> = {},
  live: readonly WorkHookName[] = Object.keys(workHooks) as WorkHookName[],
): Promise<AgentKit> {
  return makeAgentKit(data, (calls) => {
    const recorded: Pick<StoreHooks, WorkHookName> = {
      runTask: recordedHook(calls, "runTask", workHooks.runTask),
      runReview: recordedHook(calls, "runReview", workHooks.runReview),
      answerCommentMention: recordedHook(calls, "answerCommentMention", workHooks.answerCommentMention),
      answerChatMention: recordedHook(calls, "answerChatMention", workHooks.answerChatMention),
      regenerateProjectReadme: recordedHook(calls, "regenerateProjectReadme", workHooks.regenerateProjectReadme),
      createStarterSkills: recordedHook(calls, "createStarterSkills", workHooks.createStarterSkills),
    };
    const hooks: Partial<StoreHooks> = {};
    for (const name of live) pick(hooks, recorded, name);
    return hooks;
  });
}

function pick<K extends WorkHookName>(to: Partial<StoreHooks>, from: Pick<StoreHooks, WorkHookName>, name: K): void {
  to[name] = from[name];
}
