// Helpers of the company-file tests: files planted in and read from a kit's
// data folder, a registry listing given companies, and a started window.
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { dirname } from "node:path";
import { vi } from "vitest";

import type { StoreApi } from "../storeTypes";
import type { Kit } from "./storeKit";

export const COMPANY = "c0ffee00-0000-4000-8000-000000000001";
export const OTHER = "c0ffee00-0000-4000-8000-000000000002";
export const dataPath = (id = COMPANY) => `Ormex/companies/${id}/ormex-data.json`;

/** Fake timers for the save timers only; promises and the file service run for real. */
export const fakeTimers = () => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });

/** The helpers over the kit of the running test (read at each call: every test makes its own). */
export function dataFileHelpers(kitOf: () => Kit) {
  async function put(relative: string, text: string) {
    await mkdir(dirname(kitOf().abs(relative)), { recursive: true });
    await writeFile(kitOf().abs(relative), text);
  }
  const read = (relative: string) => readFile(kitOf().abs(relative), "utf8");
  const readJson = async (relative: string) => JSON.parse(await read(relative));
  async function registryOf(...ids: string[]) {
    await put("Ormex/companies.json", JSON.stringify({ companies: ids.map((id) => ({ id, name: id, createdAt: "t" })), activeId: ids[0], mode: "switcher", switcherKeepRunning: false }));
  }
  async function startedWindow(opts: Parameters<Kit["window"]>[0] = {}): Promise<StoreApi> {
    const { store } = kitOf().window(opts);
    await store.getState().init();
    return store;
  }
  return { put, read, readJson, registryOf, startedWindow };
}
