// What the notifiers and the bot need of the window a store belongs to: its
// host services and its hooks. Each window has one store, so the store stands
// for the window.
import { platform as installedPlatform } from "../platform";
import type { Platform } from "../platform/types";
import { environmentTimers, storeEnvOf } from "../store/companyStore";
import { defaultStoreHooks, type StoreHooks } from "../store/hooks";
import type { CompanySettings } from "../store/model";
import { secretValuesOf } from "../store/secretMask";
import type { StoreApi, StoreTimers } from "../store/storeTypes";

/** The host services of the store's window. */
export function platformOf(store: StoreApi): Platform {
  try {
    return storeEnvOf(store).platform();
  } catch {
    return installedPlatform();
  }
}

/** The hooks the store calls (so the bot reaches the agent the same way the store does). */
export function hooksOf(store: StoreApi): StoreHooks {
  try {
    return storeEnvOf(store).hooks;
  } catch {
    return defaultStoreHooks();
  }
}

/** The clock of the store's window. */
export function nowOf(store: StoreApi): Date {
  try {
    return storeEnvOf(store).now();
  } catch {
    return new Date();
  }
}

/** The settings of the company the window shows right now. */
export function settingsOf(store: StoreApi): CompanySettings {
  return store.getState().data.settings;
}

/** A text setting, "" when absent or not a text. */
export function textSetting(settings: CompanySettings, key: string): string {
  const v = settings[key];
  return typeof v === "string" ? v : "";
}

/** Every secret the shown company holds, longest first (for masking what leaves the window). */
export function secretsOf(store: StoreApi): string[] {
  const data = store.getState().data;
  return secretValuesOf(data);
}

/** The timers of the store's window (so fake timers apply in tests). */
export function timersOf(store: StoreApi): StoreTimers {
  try {
    return storeEnvOf(store).timers;
  } catch {
    return environmentTimers;
  }
}
