// Hooks for tests: each call is recorded (without the calling store) and does
// nothing else, so a test sees what the store asked of its subsystems.
import type { StoreHooks } from "../hooks";
import type { StoreApi } from "../storeTypes";

export type HookCall = [name: keyof StoreHooks, ...args: unknown[]];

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
