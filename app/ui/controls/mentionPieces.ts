// Splits a text into plain pieces and @mentions of the company's employees and
// of the owner, for highlighting. Longer names are tried first, so with
// employees Ann and Ann Lee the text "@Ann Lee" is one mention of Ann Lee.
import { OWNER_WORDS } from "../../store/mentions";

export interface TextPiece {
  text: string;
  mention: boolean;
}

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
}

/** The names a mention may use: each name, its blanks-as-underscores form, and the owner words; longest first. */
export function mentionAlternatives(names: readonly string[]): string[] {
  const alts: string[] = [];
  for (const raw of [...names, ...OWNER_WORDS]) {
    const name = String(raw ?? "");
    if (name === "") continue;
    alts.push(name);
    if (name.includes(" ")) alts.push(name.replace(/ /g, "_"));
  }
  // Array.prototype.sort is stable: equal lengths keep their order.
  return alts.sort((a, b) => b.length - a.length);
}

// Built patterns by the list of names they were made for; views re-render often.
const patternCache = new Map<string, { split: RegExp; whole: RegExp } | null>();

function patternsFor(names: readonly string[]): { split: RegExp; whole: RegExp } | null {
  const key = names.join("\u0000");
  if (patternCache.has(key)) return patternCache.get(key)!;
  const alts = mentionAlternatives(names).map(escapeRegExp);
  let built: { split: RegExp; whole: RegExp } | null = null;
  if (alts.length > 0) {
    const body = alts.join("|");
    built = {
      split: new RegExp(`(@(?:${body})(?![\\p{L}\\p{N}]))`, "iu"),
      whole: new RegExp(`^@(?:${body})$`, "iu"),
    };
  }
  if (patternCache.size > 64) patternCache.clear();
  patternCache.set(key, built);
  return built;
}

/** The text cut into plain pieces and mentions, in order; empty pieces are left out. */
export function mentionPieces(text: string, names: readonly string[]): TextPiece[] {
  if (!text.includes("@")) return text === "" ? [] : [{ text, mention: false }];
  const patterns = patternsFor(names);
  if (!patterns) return [{ text, mention: false }];
  const out: TextPiece[] = [];
  for (const piece of text.split(patterns.split)) {
    if (piece === "") continue;
    out.push({ text: piece, mention: patterns.whole.test(piece) });
  }
  return out;
}
