// Replacing records in the company data without touching unchanged ones, so
// that views see changes by identity.
import type { CompanyData } from "./model";
import type { GetState, SetState } from "./storeTypes";

/** Lays the given members over `data` in one state change; members that are the same values change nothing. */
export function setData(set: SetState, patch: (data: CompanyData) => Partial<CompanyData>): void {
  set((s) => {
    const changes = patch(s.data);
    const changed = Object.keys(changes).some((k) => !Object.is(changes[k], s.data[k]));
    return changed ? { data: { ...s.data, ...changes } } : s;
  });
}

/** The list with the record of that id replaced by `update(record)`; the same list when no record has the id. */
export function replaceById<T extends { id: string }>(list: readonly T[], id: string, update: (record: T) => T): T[] {
  const index = list.findIndex((r) => r.id === id);
  if (index < 0) return list as T[];
  const next = list.slice();
  next[index] = update(list[index]);
  return next;
}

export function findById<T extends { id: string }>(list: readonly T[] | undefined, id: string | null | undefined): T | undefined {
  if (!id || !list) return undefined;
  return list.find((r) => r.id === id);
}

export function employeeById(get: GetState, id: string | null | undefined) {
  return findById(get().data.employees, id);
}

export function taskById(get: GetState, id: string | null | undefined) {
  return findById(get().data.tasks, id);
}
