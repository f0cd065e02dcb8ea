// "@Name" mentions of employees and "@Boss" / "@Ormex" / "@You" of the owner.
import type { EmployeeRecord } from "./model";

/** "@" followed by one of these addresses the owner; no employee may bear them. */
export const OWNER_WORDS: readonly string[] = ["boss", "ormex", "you"];

export function isOwnerWord(name: string): boolean {
  return OWNER_WORDS.includes(name.trim().toLowerCase());
}

const letterOrNumber = /[\p{L}\p{N}]/u;

function fold(s: string): string {
  // Unicode case folding close enough for names: lower of upper handles ß/ẞ, Σ/σ/ς and friends.
  return s.toUpperCase().toLowerCase();
}

function mentionsForm(folded: string, form: string): boolean {
  const needle = "@" + fold(form);
  if (needle.length === 1) return false;
  let from = 0;
  for (;;) {
    const at = folded.indexOf(needle, from);
    if (at < 0) return false;
    const after = folded.slice(at + needle.length);
    const next = after.length === 0 ? "" : String.fromCodePoint(after.codePointAt(0)!);
    if (next === "" || !letterOrNumber.test(next)) return true;
    from = at + 1;
  }
}

/** The employees a text mentions, in staff order, each once. */
export function mentionedEmployees(text: string, employees: readonly EmployeeRecord[]): EmployeeRecord[] {
  if (!text.includes("@")) return [];
  const folded = fold(text);
  return employees.filter((e) => {
    const name = String(e.name ?? "");
    if (name === "") return false;
    if (mentionsForm(folded, name)) return true;
    return name.includes(" ") && mentionsForm(folded, name.replace(/ /g, "_"));
  });
}

/** Whether the text mentions the owner ("@boss", "@ormex", "@you" then a word boundary). */
export function mentionsHuman(text: string): boolean {
  return /@(boss|ormex|you)(?![A-Za-z0-9_])/i.test(text);
}
