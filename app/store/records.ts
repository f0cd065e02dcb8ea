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

// Lists shorter than this are searched; longer ones (a company's tasks) get an
// index of their ids, made once per list and handed on to the list a
// replacement makes (same ids at the same places), so a change to one task
// and every view's look-up of a task cost the same in any company.
const INDEXED_FROM = 64;

interface IdIndex {
  length: number;
  at: Map<string, number>;
}

const idIndexes = new WeakMap<readonly { id: string }[], IdIndex>();

function indexOf(list: readonly { id: string }[], id: string): number {
  if (list.length < INDEXED_FROM) return list.findIndex((r) => r.id === id);
  let index = idIndexes.get(list);
  if (!index || index.length !== list.length) {
    const at = new Map<string, number>();
    for (let i = list.length - 1; i >= 0; i--) at.set(list[i].id, i); // the first of equal ids wins, as a search finds it
    index = { length: list.length, at };
    idIndexes.set(list, index);
  }
  const i = index.at.get(id);
  if (i !== undefined && list[i]?.id === id) return i;
  // Not indexed as it is now (a list changed in place after it was indexed): search it.
  return list.findIndex((r) => r.id === id);
}

/** The list with the record of that id replaced; the same list when no record has it or nothing changed. */
export function replaceRecord<T extends { id: string }>(list: readonly T[], id: string, update: (record: T) => T): T[] {
  const index = indexOf(list, id);
  if (index < 0) return list as T[];
  const next = update(list[index]);
  if (next === list[index]) return list as T[];
  const out = list.slice();
  out[index] = next;
  const known = idIndexes.get(list);
  if (known && next.id === id) idIndexes.set(out, known);
  return out;
}

export function byId<T extends { id: string }>(list: readonly T[] | undefined, id: string | null | undefined): T | undefined {
  if (!id || !list) return undefined;
  const i = indexOf(list, id);
  return i < 0 ? undefined : list[i];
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
