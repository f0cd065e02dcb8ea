// Which model an employee uses for a tier of work and which one it fails over
// to. Pure: fields of the employee record over the catalogue's defaults.
import { providerInfo } from "../providers/catalogue";
import type { EmployeeRecord, ModelProvider } from "../store/model";
import type { ModelChoice } from "../store/hooks";

export type { ModelChoice };

const set = (value: string | null | undefined): value is string => typeof value === "string" && value !== "";

function choice(provider: ModelProvider, model: string | undefined, fallback: "defaultModel" | "tierMedium" | "tierLight"): ModelChoice {
  return { provider, model: set(model) ? model : (providerInfo(provider)?.[fallback] ?? "") };
}

export function pickMediumTier(e: EmployeeRecord): ModelChoice {
  return choice(set(e.mediumProvider) ? e.mediumProvider : e.provider, e.mediumModel, "tierMedium");
}

export function pickLightTier(e: EmployeeRecord): ModelChoice {
  return choice(set(e.lightProvider) ? e.lightProvider : e.provider, e.lightModel, "tierLight");
}

/** The failover model, or null when the employee has none. */
export function pickBackupModel(e: EmployeeRecord): ModelChoice | null {
  if (!e.backupEnabled || !set(e.backupProvider)) return null;
  return choice(e.backupProvider, e.backupModel, "defaultModel");
}

export function pickBackupMediumTier(e: EmployeeRecord): ModelChoice | null {
  if (!e.backupEnabled) return null;
  const provider = set(e.backupMediumProvider) ? e.backupMediumProvider : e.backupProvider;
  return set(provider) ? choice(provider, e.backupMediumModel, "tierMedium") : null;
}

export function pickBackupLightTier(e: EmployeeRecord): ModelChoice | null {
  if (!e.backupEnabled) return null;
  const provider = set(e.backupLightProvider) ? e.backupLightProvider : e.backupProvider;
  return set(provider) ? choice(provider, e.backupLightModel, "tierLight") : null;
}
