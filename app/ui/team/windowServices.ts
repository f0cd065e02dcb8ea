// What the team screens need of their window besides the store's state: the
// host's services, the clock and the hooks, as the window's store was made
// with (tests hand a store on the Node platform to WindowStoreProvider); and
// the host's message and confirmation boxes.
import type { Platform } from "../../platform/types";
import { storeEnvOf } from "../../store/companyStore";
import type { StoreHooks } from "../../store/hooks";
import type { StoreApi } from "../../store/storeTypes";

export function platformOfStore(store: StoreApi): Platform {
  return storeEnvOf(store).platform();
}

export function nowOfStore(store: StoreApi): Date {
  return storeEnvOf(store).now();
}

export function hooksOfStore(store: StoreApi): StoreHooks {
  return storeEnvOf(store).hooks;
}

/** A yes-or-no confirmation box of the host; true only for yes. A box that fails to show counts as no. */
export async function confirm(p: Platform, question: string): Promise<boolean> {
  try {
    return await p.dialog.ask(question, { title: "Ormex", kind: "warning" });
  } catch {
    return false;
  }
}

/** A message box of the host, not waited for. */
export function tell(p: Platform, text: string): void {
  void p.dialog.message(text, { title: "Ormex" }).catch(() => undefined);
}
