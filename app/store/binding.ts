// Company binding: work that began for one company (a turn, a review, a mention
// answer, an approval wait) notes the store's `companyId` when it begins and
// asks before each change after a wait whether the window still shows it.
import type { StoreApi } from "./storeTypes";

export function isStillCompany(store: StoreApi, companyId: string): boolean {
  return companyId !== "" && store.getState().companyId === companyId;
}

/**
 * Runs `change` only while the window still shows the company; returns its
 * result, or undefined when the window has moved on.
 */
export function ifStillCompany<T>(store: StoreApi, companyId: string, change: () => T): T | undefined {
  return isStillCompany(store, companyId) ? change() : undefined;
}
