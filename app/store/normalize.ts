// Normalisation of loaded data, in place; never saved by itself (the next
// change saves it along). Tasks get their numbers after the highest existing
// one, in stored order, each as a new record: the first save after a load
// sends only records that are not the ones read, and these must be written.
// Projects get an empty document when they lack one. The
// shapes (every list a list of records, tasks with their lists) are already
// sound: loading a data file repairs them, and every other data a company
// loads from was made by the store.
import type { CompanyData } from "./model";

export function normalizeCompanyData(data: CompanyData): CompanyData {
  let max = 0;
  for (const t of data.tasks) {
    const n = typeof t.number === "number" && Number.isFinite(t.number) ? t.number : 0;
    if (n > max) max = n;
  }
  data.tasks.forEach((t, i) => {
    if (!(typeof t.number === "number" && Number.isFinite(t.number)) || t.number === 0) {
      max += 1;
      data.tasks[i] = { ...t, number: max };
    }
  });
  for (const p of data.projects) {
    if (typeof p.readme !== "string") p.readme = "";
  }
  return data;
}
