// How the work screens reach their window's store and the host's services.
import { storeEnvOf } from "../../store/companyStore";
import type { Platform } from "../../platform/types";
import type { StoreApi } from "../../store/storeTypes";

export { useWindowStore, useWindowStoreApi } from "../shell/windowStore";

/** The host's services of the window this view belongs to. */
export function platformOf(store: StoreApi): Platform {
  return storeEnvOf(store).platform();
}

/** The yes-or-no confirmation box; a failure of the box counts as no. */
export async function confirmBox(store: StoreApi, text: string): Promise<boolean> {
  try {
    return await platformOf(store).dialog.ask(text, { kind: "warning" });
  } catch {
    return false;
  }
}

/** The store's clock, so views and tests agree on "now". */
export function nowOf(store: StoreApi): Date {
  return storeEnvOf(store).now();
}
