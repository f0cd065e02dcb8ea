// Texts the team screens build from records: model labels, counts, amounts.
import { providerInfo } from "../../providers/catalogue";
import type { ChatMessage, EmployeeRecord } from "../../store/model";
import { dollars } from "../../store/money";

/** The short name of a provider ("Claude"); a provider the catalogue does not know shows its id. */
export function shortNameOf(provider: string): string {
  return providerInfo(provider)?.shortName ?? provider;
}

/** "<shortName> · <modelID>" of the employee's main model. */
export function mainModelLabel(e: Pick<EmployeeRecord, "provider" | "modelID">): string {
  return `${shortNameOf(e.provider)} · ${e.modelID}`;
}

/** "1 skill", "2 skills". */
export function countOf(n: number, one: string, many = `${one}s`): string {
  return `${n} ${n === 1 ? one : many}`;
}

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The meta line under an assistant reply that cost something; null when it has none. */
export function chatMetaLine(m: Pick<ChatMessage, "role" | "inputTokens" | "outputTokens" | "cost">): string | null {
  const cost = num(m.cost);
  if (m.role !== "assistant" || !(cost > 0)) return null;
  const tokens = num(m.inputTokens) + num(m.outputTokens);
  return `${tokens} tokens · $${cost.toFixed(4)}`;
}

/** The muted bubble while the employee works: "Ada is working · <label>…". */
export function workingLine(name: string, activeModel: string): string {
  return `${name} is working${activeModel ? ` · ${activeModel}` : ""}…`;
}

/** The default name of an employee's skills file: "ada-lovelace-skills.ormexskills.json". */
export function employeeSkillsFileName(name: string): string {
  return `${name.replace(/\s+/g, "-").toLowerCase()}-skills.ormexskills.json`;
}

/** The Budget line of the profile: "$12.50 / $20.00" or "$3.00 (unlimited)". */
export function budgetLine(spent: number, budget: number): string {
  return num(budget) > 0 ? `${dollars(spent)} / ${dollars(budget)}` : `${dollars(spent)} (unlimited)`;
}

/** A word with a capital first letter ("paused" → "Paused"). */
export function capitalised(word: string): string {
  return word.charAt(0).toUpperCase() + word.slice(1);
}
