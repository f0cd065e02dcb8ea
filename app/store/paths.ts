// Where the company files live, relative to the application's data folder.
import type { FsOptions } from "../platform/types";

export const APP_FOLDER = "Ormex";
export const REGISTRY_PATH = "Ormex/companies.json";
export const COMPANIES_FOLDER = "Ormex/companies";
export const OLD_DATA_PATH = "Ormex/ormex-data.json";
export const DATA_FILE_NAME = "ormex-data.json";

export const APP_DATA: FsOptions = { baseDir: "appData" };

/** A company id names a folder: it must be one plain path segment. */
export function isSafeCompanyId(id: string): boolean {
  return typeof id === "string" && id !== "" && id !== "." && id !== ".." && !/[/\\\0]/.test(id);
}

export function folderOf(companyId: string): string {
  return `${COMPANIES_FOLDER}/${companyId}`;
}

export function dataPathOf(companyId: string): string {
  return `${COMPANIES_FOLDER}/${companyId}/${DATA_FILE_NAME}`;
}

/** "ormex-data.json" → "ormex-data.unreadable-2026-03-01T09-30-00-000Z.json" (same folder). */
export function setAsidePath(path: string, now: Date): string {
  const stamp = now.toISOString().replace(/[:.]/g, "-");
  const slash = path.lastIndexOf("/");
  const folder = path.slice(0, slash + 1);
  const name = path.slice(slash + 1);
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const ext = dot > 0 ? name.slice(dot) : "";
  return `${folder}${stem}.unreadable-${stamp}${ext}`;
}

/** Two-space JSON, as every file of the store is written. */
export function toJsonText(value: unknown): string {
  return JSON.stringify(value, null, 2);
}

export function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}
