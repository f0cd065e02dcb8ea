// The skills exchange file (`*.ormexskills.json`): writing it, and reading one
// back with every entry checked before anything is imported.
import { StoreActionError } from "./actionError";
import type { EmployeeRecord, SkillRecord, SkillsExport, SkillsExportItem } from "./model";

export const SKILLS_EXPORT_VERSION = 1;

/** A `SkillsExport` of the skills with the given ids (all skills for an empty list), in stored order. */
export function buildSkillsExport(skills: readonly SkillRecord[], employees: readonly EmployeeRecord[], ids: readonly string[]): string {
  const wanted = ids.length === 0 ? null : new Set(ids);
  const items: SkillsExportItem[] = skills
    .filter((s) => wanted === null || wanted.has(s.id))
    .map((s) => ({
      name: s.name,
      summary: s.summary,
      content: s.content,
      employeeName: employees.find((e) => e.id === s.employeeID)?.name ?? "",
    }));
  const file: SkillsExport = { version: SKILLS_EXPORT_VERSION, skills: items };
  return JSON.stringify(file, null, 2);
}

/** One entry of an import, its texts checked. */
export interface SkillsImportEntry {
  name: string;
  summary: string;
  content: string;
  /** The exporting company's owner name; null when the file names none. */
  employeeName: string | null;
}

function refused(message: string): StoreActionError {
  return new StoreActionError("invalidSkillsFile", message);
}

function optionalText(value: unknown): string | null | undefined {
  if (value === undefined || value === null) return null;
  return typeof value === "string" ? value : undefined;
}

/** The `skills` list of a skills file's text; null when the text is not JSON or holds no list. */
export function skillsList(text: string): unknown[] | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null) return null;
  const list = (parsed as { skills?: unknown }).skills;
  return Array.isArray(list) ? list : null;
}

/**
 * The entries of an exchange file, or null when the text is no skills export at
 * all (not JSON, or `skills` missing, not a list, or empty). A file whose list
 * holds an unusable entry throws a StoreActionError naming that entry, so the
 * import is refused as a whole before anything changes.
 */
export function readSkillsExport(text: string): SkillsImportEntry[] | null {
  const list = skillsList(text);
  if (!list || list.length === 0) return null;

  return list.map((raw, index): SkillsImportEntry => {
    const where = `Skill ${index + 1} of ${list.length} in that file`;
    if (typeof raw !== "object" || raw === null || Array.isArray(raw)) {
      throw refused(`${where} isn't a skill. Nothing was imported.`);
    }
    const entry = raw as Record<string, unknown>;
    if (typeof entry.name !== "string") throw refused(`${where} has no name. Nothing was imported.`);
    const summary = optionalText(entry.summary);
    const content = optionalText(entry.content);
    if (summary === undefined) throw refused(`${where} (“${entry.name}”) has a summary that isn't text. Nothing was imported.`);
    if (content === undefined) throw refused(`${where} (“${entry.name}”) has content that isn't text. Nothing was imported.`);
    return {
      name: entry.name,
      summary: summary ?? "",
      content: content ?? "",
      employeeName: typeof entry.employeeName === "string" ? entry.employeeName : null,
    };
  });
}
