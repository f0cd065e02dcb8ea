// The list of companies as a window sees it. The file is shared by every
// window, so the store holds the last copy read and reads it again when asked
// (after a change here, or when the shown company changes); a reply that a
// newer read overtook is dropped here rather than in each view.
import type { ActionsFactory } from "./storeTypes";

export type RegistryActionName = "loadRegistry" | "renameCompany" | "setWindowMode";

export const createRegistryActions: ActionsFactory<RegistryActionName> = (set, get, env) => {
  let reads = 0;
  return {
    async loadRegistry() {
      const read = ++reads;
      try {
        const registry = await env.files.loadRegistry();
        if (read === reads) set({ registry });
      } catch {
        // the registry's failures are its own; keep the copy we have
      }
    },

    async renameCompany(companyId, name) {
      try {
        await env.files.renameCompany(companyId, name);
      } catch {
        // a refused name leaves the list as it was
      }
      await get().loadRegistry();
    },

    async setWindowMode(mode, keepRunning) {
      const read = ++reads;
      try {
        const registry = await env.files.setWindowMode(mode, keepRunning);
        if (read === reads) set({ registry });
      } catch {
        // the preference stays as it was
      }
    },
  };
};
