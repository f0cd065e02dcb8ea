// The employee editor's rules, apart from the view: the record a hire starts
// from, what the model pickers show when a field is unset, and the record
// that Hire or Save stores.
import { providerInfo } from "../../providers/catalogue";
import { isoTime, newID, type EmployeeRecord, type ModelProvider } from "../../store/model";

/** The avatar emoji, in picker order (two rows of ten). */
export const AVATAR_EMOJI: readonly string[] = [
  "\u{1F9D1}\u200D\u{1F4BC}",
  "\u{1F469}\u200D\u{1F4BB}",
  "\u{1F9D1}\u200D\u{1F52C}",
  "\u{1F3A8}",
  "\u{1F4CA}",
  "\u270D\uFE0F",
  "\u{1F6E0}\uFE0F",
  "\u{1F575}\uFE0F",
  "\u{1F4E3}",
  "\u{1F916}",
  "\u{1F9E0}",
  "\u2696\uFE0F",
  "\u{1F4BC}",
  "\u{1F310}",
  "\u{1F50D}",
  "\u{1F680}",
  "\u{1F4A1}",
  "\u{1F3AF}",
  "\u{1F3C6}",
  "\u{1F4C8}",
];

export const AVATAR_COLORS: readonly string[] = ["#5B8DEF", "#E8618C", "#58B368", "#F2A65A", "#9B6DD6", "#4FBDBA", "#D95B43", "#7A8CA3"];

/** "@Boss", "@Ormex" and "@You" address the owner, so no employee may be named so. */
export const RESERVED_NAMES: readonly string[] = ["boss", "ormex", "you"];
export const RESERVED_NAME_TEXT = "That name is reserved (@Boss/@Ormex/@You mean the human).";
export const DEFAULT_TITLE = "Generalist";

export function defaultModelOf(provider: ModelProvider): string {
  return providerInfo(provider)?.defaultModel ?? "";
}

/** The record a hire form starts from. */
export function newHire(now: Date): EmployeeRecord {
  return {
    id: newID(),
    name: "",
    title: "",
    department: "General",
    emoji: AVATAR_EMOJI[0],
    colorHex: AVATAR_COLORS[0],
    managerID: null,
    provider: "anthropic",
    modelID: defaultModelOf("anthropic"),
    persona: "",
    status: "active",
    allowShell: false,
    allowFiles: true,
    learningEnabled: true,
    monthlyBudget: 0,
    monthlySpend: {},
    monthlyTokens: {},
    memoryNotes: [],
    createdAt: isoTime(now),
  };
}

export interface PickerValue {
  provider: ModelProvider;
  model: string;
}

/** What the Medium picker shows: the stored pair, else the main provider and that provider's medium tier. */
export function mediumPicker(d: EmployeeRecord): PickerValue {
  const provider = d.mediumProvider ?? d.provider;
  return { provider, model: d.mediumModel ?? providerInfo(provider)?.tierMedium ?? "" };
}

export function lightPicker(d: EmployeeRecord): PickerValue {
  const provider = d.lightProvider ?? d.provider;
  return { provider, model: d.lightModel ?? providerInfo(provider)?.tierLight ?? "" };
}

/** What the Backup picker shows: the stored pair, else OpenAI and its default model. */
export function backupPicker(d: EmployeeRecord): PickerValue {
  const provider = d.backupProvider ?? "openai";
  return { provider, model: d.backupModel ?? defaultModelOf(provider) };
}

export function isReservedName(name: string): boolean {
  return RESERVED_NAMES.includes(name.trim().toLowerCase());
}

/** A number field's text as a number; anything that is not a number is 0. */
export function budgetOf(text: string | number): number {
  const n = typeof text === "number" ? text : text.trim() === "" ? 0 : Number(text);
  return Number.isFinite(n) ? n : 0;
}

/** The fields of a record that the form shows and writes; every other field keeps what the store holds. */
export const FORM_FIELDS = [
  "name",
  "title",
  "department",
  "emoji",
  "colorHex",
  "persona",
  "provider",
  "modelID",
  "routingEnabled",
  "mediumProvider",
  "mediumModel",
  "lightProvider",
  "lightModel",
  "backupEnabled",
  "backupProvider",
  "backupModel",
  "allowFiles",
  "allowShell",
  "shellAskFirst",
  "learningEnabled",
  "monthlyBudget",
  "status",
] as const satisfies readonly (keyof EmployeeRecord)[];

export type SaveCheck = { ok: true; record: EmployeeRecord } | { ok: false; reason: "blank" | "reserved" };

/** The working copy as it is stored: name and title trimmed, the budget a number, the backup pair the picker shows. */
export function recordToStore(draft: EmployeeRecord): SaveCheck {
  const name = draft.name.trim();
  if (name === "") return { ok: false, reason: "blank" };
  if (isReservedName(name)) return { ok: false, reason: "reserved" };
  const title = draft.title.trim();
  const record: EmployeeRecord = { ...draft, name, title: title === "" ? DEFAULT_TITLE : title, monthlyBudget: budgetOf(draft.monthlyBudget) };
  if (record.backupEnabled) {
    const shown = backupPicker(record);
    record.backupProvider = shown.provider;
    // A model field left empty fails over to the provider's default, as the runtime does.
    record.backupModel = shown.model !== "" ? shown.model : defaultModelOf(shown.provider);
  }
  return { ok: true, record };
}

/** The form's fields written over the employee as the store holds it now (spend, memory and the rest kept). */
export function mergeIntoCurrent(current: EmployeeRecord, saved: EmployeeRecord): EmployeeRecord {
  const out: Record<string, unknown> = { ...current };
  for (const key of FORM_FIELDS) {
    const value = saved[key];
    if (value === undefined) delete out[key];
    else out[key] = value;
  }
  return out as unknown as EmployeeRecord;
}
