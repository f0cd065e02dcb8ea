// Changing the company data without touching unchanged records: a change
// replaces the records and lists it touches and shares everything else with the
// previous state, so views (and the benchmark) see changes by identity.
import type { CompanyData } from "./model";
import type { SetState } from "./storeTypes";

/** One state change laying `patch(data)` over the data; a patch of unchanged members notifies nobody. */
export function changeData(set: SetState, patch: (data: CompanyData) => Partial<CompanyData> | null): void {
  set((s) => {
    const changes = patch(s.data);
    if (!changes) return s;
    let changed = false;
    for (const k of Object.keys(changes)) {
      if (!Object.is(changes[k], s.data[k])) {
        changed = true;
        break;
      }
    }
    return changed ? { data: { ...s.data, ...changes } } : s;
  });
}

/** The list with the record of that id replaced; the same list when no record has it or nothing changed. */
export function replaceRecord<T extends { id: string }>(list: readonly T[], id: string, update: (record: T) => T): T[] {
  const index = list.findIndex((r) => r.id === id);
  if (index < 0) return list as T[];
  const next = update(list[index]);
  if (next === list[index]) return list as T[];
  const out = list.slice();
  out[index] = next;
  return out;
}

export function byId<T extends { id: string }>(list: readonly T[] | undefined, id: string | null | undefined): T | undefined {
  if (!id || !list) return undefined;
  return list.find((r) => r.id === id);
}

/** Calls a hook without waiting; its failures stay with it. */
export function fireHook(call: () => unknown): void {
  try {
    const result = call();
    if (result && typeof (result as Promise<unknown>).then === "function") (result as Promise<unknown>).then(undefined, () => undefined);
  } catch {
    // the subsystem behind the hook reports its own failures
  }
}

/** Same names, ignoring case (employees are found by name case-insensitively). */
export function sameName(a: string | null | undefined, b: string | null | undefined): boolean {
  return typeof a === "string" && typeof b === "string" && a.toLowerCase() === b.toLowerCase();
}
