// Choosing skills exchange files: the save and open dialogs of the host with
// the skills filter, and whether a text is a skills file at all. The file's
// content is the store's (exportSkills, importSkills).
import { platform as installedPlatform } from "../../platform";
import type { FileFilter, Platform } from "../../platform/types";
import type { StoreApi } from "../../store/storeTypes";
import { errorText } from "../../platform/errorText";
import { skillsList } from "../../store/skillsExchange";

export const SKILLS_FILTERS: FileFilter[] = [{ name: "Ormex Skills", extensions: ["json"] }];
export const SKILLS_FILE_SUFFIX = ".ormexskills.json";
export const INVALID_SKILLS_FILE_TEXT = "Couldn't read that file — it isn't a valid Ormex skills export.";

/** Writes the text where the owner picks; false when the owner cancelled. Dialog and write errors reach the caller. */
export async function saveSkillsFile(text: string, defaultName: string, p: Platform = installedPlatform()): Promise<boolean> {
  const path = await p.dialog.save({ defaultPath: defaultName, filters: SKILLS_FILTERS });
  if (typeof path !== "string" || path === "") return false;
  await p.fs.writeTextFile(path, text);
  return true;
}

/** The text of the file the owner picks, or null when the owner cancelled. Errors reach the caller. */
export async function openSkillsFile(p: Platform = installedPlatform()): Promise<string | null> {
  const picked: unknown = await p.dialog.open({ filters: SKILLS_FILTERS });
  if (typeof picked !== "string" || picked === "") return null;
  return p.fs.readTextFile(picked);
}

/**
 * Asks the owner for a skills file and checks it: its text, or null when the
 * owner cancelled or the file is no skills export (the status line says why).
 */
export async function pickSkillsFile(p: Platform, setStatus: (text: string) => void): Promise<string | null> {
  let text: string | null;
  try {
    text = await openSkillsFile(p);
  } catch (err) {
    setStatus(`Import failed: ${errorText(err)}`);
    return null;
  }
  if (text === null) return null;
  if (!isSkillsFile(text)) {
    setStatus(INVALID_SKILLS_FILE_TEXT);
    return null;
  }
  return text;
}

/** Imports a checked skills file through the store; the status line gets its result. */
export function importSkillsFile(
  store: StoreApi,
  text: string,
  targets: string[] | null,
  setStatus: (text: string) => void,
): void {
  try {
    setStatus(store.getState().importSkills(text, targets));
  } catch (err) {
    // The store refused the file as a whole; its sentence says why.
    setStatus(errorText(err));
  }
}

/** Whether the text is JSON with a non-empty `skills` list. */
export function isSkillsFile(text: string): boolean {
  return (skillsList(text)?.length ?? 0) > 0;
}

/** How many entries the text's `skills` list holds; 0 when it is no such JSON. */
export function skillsFileCount(text: string): number {
  return skillsList(text)?.length ?? 0;
}
