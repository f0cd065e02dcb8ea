// Normalisation of loaded data, in place; never saved by itself (the next
// change saves it along). Tasks get their missing lists and numbers after the
// highest existing one, in stored order; projects an empty document when they
// lack one.
import type { CompanyData } from "./model";
import { coerceShapes } from "./shapes";

export function normalizeCompanyData(data: CompanyData): CompanyData {
  coerceShapes(data);
  let max = 0;
  for (const t of data.tasks) {
    const n = typeof t.number === "number" && Number.isFinite(t.number) ? t.number : 0;
    if (n > max) max = n;
  }
  for (const t of data.tasks) {
    if (!(typeof t.number === "number" && Number.isFinite(t.number)) || t.number === 0) {
      max += 1;
      t.number = max;
    }
  }
  for (const p of data.projects) {
    if (typeof p.readme !== "string") p.readme = "";
  }
  return data;
}
