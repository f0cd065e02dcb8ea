// One window's view of the company files: its registry copy, the company it
// shows, and its pending save. Each store owns one (two stores in a test stand
// for two windows sharing the files).
import type { Platform } from "../platform/types";
import { DataFiles } from "./dataFiles";
import { emptyCompanyData } from "./factories";
import type { CompanyData } from "./model";
import { APP_DATA, dataPathOf, folderOf, isSafeCompanyId } from "./paths";
import { RegistryFile } from "./registry";
import { SaveAlerts } from "./saveProblems";
import { SecretVault, protectedTextsIn } from "./secretsAtRest";
import type { CompanyEntry, CompanyFiles, CompanyRegistry, CompanyWindowMode, StoreTimers } from "./storeTypes";

export interface CompanyFilesDeps {
  platform(): Platform;
  now(): Date;
  timers: StoreTimers;
  /** The window address's query text, for "?company=<id>". */
  locationSearch(): string;
  /** The standing notice about saves that fail (text), or that succeed again (null). */
  saveProblem?(text: string | null): void;
}

export function createCompanyFiles(deps: CompanyFilesDeps): CompanyFiles & { isReadOnly(companyId: string): boolean } {
  const fs = () => deps.platform().fs;
  const tell = (text: string) => {
    // Non-blocking: the store goes on while the box is shown.
    try {
      void deps
        .platform()
        .dialog.message(text, { title: "Ormex", kind: "warning" })
        .catch(() => undefined);
    } catch {
      // no platform: nothing to show it with
    }
  };
  const alerts = new SaveAlerts((text) => deps.saveProblem?.(text));
  const vault = new SecretVault(() => deps.platform().secrets);
  const registry = new RegistryFile({ fs, now: deps.now, timers: deps.timers, tell, saveProblem: (text) => alerts.set("registry", text) });
  const data = new DataFiles({ fs, now: deps.now, timers: deps.timers, vault, tell, saveProblem: (text) => alerts.set("data", text) });
  let current = "";

  const ensureFolder = async (path: string) => {
    await fs().mkdir(path, { ...APP_DATA, recursive: true });
  };

  async function removeCompanyFiles(id: string): Promise<void> {
    data.markDeleted(id);
    vault.dropCompany(id);
    await data.idle();
    if (!isSafeCompanyId(id)) return;
    // Forget the company's protected values before its file goes.
    try {
      const texts = protectedTextsIn(JSON.parse(await fs().readTextFile(dataPathOf(id), APP_DATA)));
      await vault.forget(texts);
    } catch {
      // no file or unreadable: nothing to forget
    }
    await fs()
      .remove(folderOf(id), { ...APP_DATA, recursive: true })
      .catch(() => undefined);
  }

  return {
    currentCompanyId: () => current,
    setCurrentCompanyId: (id: string) => {
      current = id;
    },
    companyFolderPath: (id = current) => folderOf(id),
    companyDataPath: (id = current) => dataPathOf(id),
    ensureFolder,
    loadRegistry: () => registry.serial(() => registry.load()),
    saveRegistry: (r: CompanyRegistry) => registry.serial(() => registry.save(r)),
    async selectStartupCompany() {
      const r = await registry.serial(() => registry.load());
      const wanted = new URLSearchParams(deps.locationSearch()).get("company");
      if (wanted && r.companies.some((c) => c.id === wanted)) current = wanted;
      else current = r.activeId || r.companies[0]?.id || "";
      return r;
    },
    async createCompany(name: string): Promise<CompanyEntry> {
      const entry = await registry.createCompany(name, (id) => ensureFolder(folderOf(id)).catch(() => undefined));
      // A company made with a name goes by it inside too (sidebar, org chart,
      // system prompts). Only at creation: a rename keeps the two names apart.
      if (name.trim() !== "") {
        const named = emptyCompanyData();
        named.settings.companyName = entry.name;
        await data.saveNow(entry.id, named);
      }
      return entry;
    },
    renameCompany: (id: string, name: string) => registry.renameCompany(id, name),
    deleteCompany: (id: string) => registry.deleteCompany(id, removeCompanyFiles),
    setActiveCompany: (id: string) => registry.setActiveCompany(id),
    setWindowMode: (mode: CompanyWindowMode, keepRunning?: boolean | null) => registry.setWindowMode(mode, keepRunning),
    loadData: (id = current) => data.load(id),
    scheduleSave: (id: string, d: CompanyData) => data.schedule(id, d),
    saveNow: (id: string, d: CompanyData) => data.saveNow(id, d),
    flush: () => data.flush(),
    hasPendingSave: () => data.hasPending(),
    isReadOnly: (id: string) => data.isReadOnly(id),
  };
}
