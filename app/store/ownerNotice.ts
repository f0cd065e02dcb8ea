// Notices to the owner from the workflow actions. They leave the computer
// (Telegram, ntfy), so every key and service credential of the company is
// masked in their title and body.
import type { CompanyData } from "./model";
import { fireHook } from "./records";
import { maskSecrets, secretValuesOf } from "./secretMask";
import type { StoreEnv } from "./storeTypes";

/** One notice through `notifyAll`, masked, not awaited; its failures stay with the notifier. */
export function notifyOwner(env: StoreEnv, data: Pick<CompanyData, "settings" | "connectors">, title: string, body: string): void {
  const secrets = secretValuesOf(data);
  fireHook(() => env.hooks.notifyAll(env.store(), maskSecrets(title, secrets), maskSecrets(body, secrets)));
}
