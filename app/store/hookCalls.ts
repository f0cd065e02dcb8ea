// Calls from the workflow actions into later subsystems (agent runtime,
// notices). They are started, never awaited, and their failures stay out of the
// action that started them.
import type { CompanyData } from "./model";
import { maskSecrets, secretValuesOf } from "./secretMask";
import type { StoreEnv } from "./storeTypes";

/** Starts a hook call; a throw or a rejection is swallowed. */
export function startHook(call: () => unknown): void {
  try {
    const result = call();
    if (result && typeof (result as Promise<unknown>).then === "function") {
      (result as Promise<unknown>).then(undefined, () => {});
    }
  } catch {
    // The hook's own subsystem reports its failures (chat line, console).
  }
}

/**
 * One notice to the owner through `notifyAll`, with every key and service
 * credential of the company masked in its title and body: notices leave the
 * computer (Telegram, ntfy).
 */
export function notifyOwner(env: StoreEnv, data: Pick<CompanyData, "settings" | "connectors">, title: string, body: string): void {
  const secrets = secretValuesOf(data);
  startHook(() => env.hooks.notifyAll(env.store(), maskSecrets(title, secrets), maskSecrets(body, secrets)));
}
