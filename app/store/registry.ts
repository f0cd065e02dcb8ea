// The company registry (Ormex/companies.json), shared by every window. Each
// change reads the file afresh, applies itself and writes it back at once, so
// windows do not undo one another. Within a window, changes run one at a time.
//
// A registry file that exists but cannot be read is never replaced blindly: it
// is copied aside first (same folder, dated name) and the list is rebuilt from
// the company folders, and the owner is told.
//
// A change that cannot be written stays in this window: it is laid again over
// every later read of the file and written with the next change or the next
// retry, while the owner sees a standing notice.
import type { FsService } from "../platform/types";
import { newID } from "./factories";
import {
  APP_DATA,
  APP_FOLDER,
  COMPANIES_FOLDER,
  OLD_DATA_PATH,
  REGISTRY_PATH,
  dataPathOf,
  folderOf,
  isRecord,
  isSafeCompanyId,
  setAsidePath,
  toJsonText,
} from "./paths";
import { SAVE_RETRY_MS, registrySaveProblem } from "./saveProblems";
import type { CompanyEntry, CompanyRegistry, CompanyWindowMode, StoreTimers } from "./storeTypes";

export interface RegistryDeps {
  fs(): FsService;
  now(): Date;
  /** A non-blocking message box for the owner. */
  tell(text: string): void;
  timers: StoreTimers;
  /** The standing notice about registry writes that fail (text), or that succeed again (null). */
  saveProblem(text: string | null): void;
}

/** A registry change as data: applying it twice gives what applying it once gives. */
type Redo = (registry: CompanyRegistry) => void;

type ReadResult =
  | { kind: "ok"; registry: CompanyRegistry; repaired: boolean }
  | { kind: "missing" }
  | { kind: "empty" }
  | { kind: "unreadable"; error: unknown };

const DEFAULT_COMPANY = "Default Company";
const NEW_COMPANY = "New Company";

function entryFrom(v: unknown, now: Date): CompanyEntry | null {
  if (!isRecord(v) || typeof v.id !== "string" || !isSafeCompanyId(v.id)) return null;
  return {
    ...v,
    id: v.id,
    name: typeof v.name === "string" ? v.name : DEFAULT_COMPANY,
    createdAt: typeof v.createdAt === "string" ? v.createdAt : now.toISOString(),
  };
}

/** The registry a parsed file describes, with missing members repaired; null when it lists nothing usable. */
export function registryFrom(parsed: unknown, now: Date): { registry: CompanyRegistry; repaired: boolean } | "empty" | null {
  if (!isRecord(parsed) || !Array.isArray(parsed.companies)) return null;
  if (parsed.companies.length === 0) return "empty";
  const companies = parsed.companies.map((c) => entryFrom(c, now));
  // Entries we cannot use mean the file is damaged: treat it as unreadable rather than drop them.
  if (companies.some((c) => c === null)) return null;
  const list = companies as CompanyEntry[];
  let repaired = false;
  let activeId = parsed.activeId;
  if (typeof activeId !== "string" || !list.some((c) => c.id === activeId)) {
    activeId = list[0].id;
    repaired = true;
  }
  const mode: CompanyWindowMode = parsed.mode === "windows" || parsed.mode === "switcher" ? parsed.mode : "switcher";
  if (mode !== parsed.mode) repaired = true;
  const keep = typeof parsed.switcherKeepRunning === "boolean" ? parsed.switcherKeepRunning : false;
  if (keep !== parsed.switcherKeepRunning) repaired = true;
  return {
    registry: { ...parsed, companies: list, activeId: activeId as string, mode, switcherKeepRunning: keep },
    repaired,
  };
}

function cloneRegistry(r: CompanyRegistry): CompanyRegistry {
  return { ...r, companies: r.companies.map((c) => ({ ...c })) };
}

export class RegistryFile {
  /** This window's copy: the registry as last read or written here. */
  private copy: CompanyRegistry | null = null;
  /** Set while an unreadable registry could not be copied aside: nothing may overwrite it. */
  private writeBlocked = false;
  /** The damaged text already set aside, so repeated reads do not pile up copies. */
  private setAsideText: string | null = null;
  private chain: Promise<unknown> = Promise.resolve();
  /** Changes of this window not yet in the file, oldest first. */
  private unwritten: Redo[] = [];
  /** Set while the file lacks something this window wrote (a change, a rebuilt list). */
  private behind = false;
  private retryTimer: unknown = null;

  constructor(private readonly deps: RegistryDeps) {}

  windowCopy(): CompanyRegistry | null {
    return this.copy ? cloneRegistry(this.copy) : null;
  }

  /** Runs registry operations of this window one after another. */
  serial<T>(op: () => Promise<T>): Promise<T> {
    const run = this.chain.then(op, op);
    this.chain = run.catch(() => undefined);
    return run;
  }

  private async read(): Promise<ReadResult & { text?: string }> {
    const fs = this.deps.fs();
    let text: string;
    try {
      if (!(await fs.exists(REGISTRY_PATH, APP_DATA))) return { kind: "missing" };
      text = await fs.readTextFile(REGISTRY_PATH, APP_DATA);
    } catch (error) {
      return { kind: "unreadable", error };
    }
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch (error) {
      return { kind: "unreadable", error, text };
    }
    const r = registryFrom(parsed, this.deps.now());
    if (r === "empty") return { kind: "empty" };
    if (r === null) return { kind: "unreadable", error: new Error("the file is not a list of companies"), text };
    return { kind: "ok", ...r };
  }

  /** Copies an unreadable registry aside; false when that failed (then nothing may overwrite it). */
  private async setAside(text: string | undefined): Promise<string | false> {
    if (text !== undefined && text === this.setAsideText) return "";
    const target = setAsidePath(REGISTRY_PATH, this.deps.now());
    try {
      await this.deps.fs().copyFile(REGISTRY_PATH, target, { fromPathBaseDir: "appData", toPathBaseDir: "appData" });
      this.setAsideText = text ?? null;
      this.writeBlocked = false;
      return target;
    } catch {
      this.writeBlocked = true;
      return false;
    }
  }

  /** The registry as the file holds it now (see the class comment for damaged files). */
  async load(): Promise<CompanyRegistry> {
    const r = await this.read();
    if (r.kind === "ok") {
      this.writeBlocked = false;
      for (const redo of this.unwritten) redo(r.registry);
      this.copy = r.registry;
      return cloneRegistry(r.registry);
    }
    let asideNote = "";
    if (r.kind === "unreadable") {
      console.error("loadRegistry failed", r.error);
      const aside = await this.setAside(r.text);
      if (aside === false) {
        if (!this.copy) {
          this.deps.tell(
            "Ormex couldn't read its list of companies (Ormex/companies.json) and couldn't make a copy of it, " +
              "so it left the file untouched. Changes to the list of companies won't be saved until the file is repaired or removed.",
          );
        }
      } else if (aside !== "") {
        asideNote = aside;
      }
    }
    if (this.copy) {
      if (asideNote) {
        this.deps.tell(`Ormex couldn't read its list of companies, so it kept a copy as ${asideNote} and carries on with the list this window knows.`);
      }
      return cloneRegistry(this.copy);
    }
    if (r.kind === "unreadable") {
      const rebuilt = await this.rebuildFromFolders();
      if (rebuilt) {
        this.copy = rebuilt;
        await this.write(rebuilt);
        this.deps.tell(
          `Ormex couldn't read its list of companies${asideNote ? `, so it kept a copy as ${asideNote} and` : " and"} ` +
            `rebuilt the list from the ${rebuilt.companies.length === 1 ? "company folder" : `${rebuilt.companies.length} company folders`} it found.`,
        );
        return cloneRegistry(rebuilt);
      }
    }
    return cloneRegistry(await this.createFirst());
  }

  /** The window's first start without a usable registry: "Default Company", with the older file migrated. */
  private async createFirst(): Promise<CompanyRegistry> {
    const fs = this.deps.fs();
    const id = newID();
    const fresh: CompanyRegistry = {
      companies: [{ id, name: DEFAULT_COMPANY, createdAt: this.deps.now().toISOString() }],
      activeId: id,
      mode: "switcher",
      switcherKeepRunning: false,
    };
    this.copy = fresh;
    try {
      await fs.mkdir(folderOf(id), { ...APP_DATA, recursive: true });
      let migrated = false;
      if (await fs.exists(OLD_DATA_PATH, APP_DATA)) {
        const text = await fs.readTextFile(OLD_DATA_PATH, APP_DATA);
        await fs.writeTextFile(dataPathOf(id), text, APP_DATA);
        migrated = true;
      }
      // The older file goes only once the new company's file and the registry are both written.
      await this.writeStrict(fresh);
      if (migrated) await fs.remove(OLD_DATA_PATH, APP_DATA).catch(() => undefined);
    } catch {
      // Stops silently: the next start tries again.
    }
    return fresh;
  }

  /** A registry of the company folders on disk, named after their settings when readable. */
  private async rebuildFromFolders(): Promise<CompanyRegistry | null> {
    const fs = this.deps.fs();
    let names: string[];
    try {
      names = (await fs.readDir(COMPANIES_FOLDER, APP_DATA)).filter((e) => e.isDirectory && isSafeCompanyId(e.name)).map((e) => e.name);
    } catch {
      return null;
    }
    if (names.length === 0) return null;
    names.sort();
    const now = this.deps.now().toISOString();
    const companies: CompanyEntry[] = [];
    for (const id of names) {
      let name = `Recovered company ${id.slice(0, 8)}`;
      try {
        const parsed = JSON.parse(await fs.readTextFile(dataPathOf(id), APP_DATA));
        const n = isRecord(parsed) && isRecord(parsed.settings) ? parsed.settings.companyName : undefined;
        if (typeof n === "string" && n.trim() !== "") name = n.trim();
      } catch {
        // keep the neutral name
      }
      companies.push({ id, name, createdAt: now });
    }
    return { companies, activeId: companies[0].id, mode: "switcher", switcherKeepRunning: false };
  }

  private async writeStrict(registry: CompanyRegistry): Promise<void> {
    if (this.writeBlocked) throw new Error("the registry file is unreadable and could not be copied aside");
    const fs = this.deps.fs();
    await fs.mkdir(APP_FOLDER, { ...APP_DATA, recursive: true });
    await fs.writeTextFile(REGISTRY_PATH, toJsonText(registry) + "\n", APP_DATA);
  }

  private async write(registry: CompanyRegistry): Promise<boolean> {
    try {
      await this.writeStrict(registry);
    } catch (err) {
      console.error("saveRegistry failed", err);
      // A file left unwritable on purpose (unreadable and not copied aside) has its own message.
      if (!this.writeBlocked) {
        this.behind = true;
        this.deps.saveProblem(registrySaveProblem(err));
        if (this.retryTimer === null) this.retryTimer = this.deps.timers.setTimeout(() => this.retry(), SAVE_RETRY_MS);
      }
      return false;
    }
    this.behind = false;
    this.unwritten = [];
    this.deps.saveProblem(null);
    return true;
  }

  private retry(): void {
    this.retryTimer = null;
    if (!this.behind) return;
    void this.serial(async () => {
      if (this.behind) await this.write(await this.load());
    });
  }

  /** Writes the registry and keeps it as this window's copy; a failure is retried and shown to the owner. */
  async save(registry: CompanyRegistry): Promise<void> {
    this.copy = cloneRegistry(registry);
    await this.write(registry);
  }

  /** Read afresh (with this window's unwritten changes), apply, write at once. */
  change<T>(apply: (registry: CompanyRegistry) => Promise<{ registry: CompanyRegistry | null; result: T; redo?: Redo }>): Promise<T> {
    return this.serial(async () => {
      const current = await this.load();
      const { registry, result, redo } = await apply(current);
      if (registry) {
        this.copy = cloneRegistry(registry);
        if (!(await this.write(registry)) && redo) this.unwritten.push(redo);
      }
      return result;
    });
  }

  createCompany(name: string, makeFolder: (id: string) => Promise<void>): Promise<CompanyEntry> {
    const entry: CompanyEntry = { id: newID(), name: name.trim() || NEW_COMPANY, createdAt: this.deps.now().toISOString() };
    const redo: Redo = (r) => {
      if (!r.companies.some((c) => c.id === entry.id)) r.companies.push({ ...entry });
    };
    return this.change(async (r) => {
      redo(r);
      await makeFolder(entry.id);
      return { registry: r, result: { ...entry }, redo };
    });
  }

  renameCompany(id: string, name: string): Promise<void> {
    const redo: Redo = (r) => {
      const entry = r.companies.find((c) => c.id === id);
      if (entry && name.trim() !== "") entry.name = name.trim();
    };
    return this.change(async (r) => {
      redo(r);
      return { registry: r, result: undefined, redo };
    });
  }

  setActiveCompany(id: string): Promise<void> {
    const redo: Redo = (r) => {
      r.activeId = id;
    };
    return this.change(async (r) => {
      redo(r);
      return { registry: r, result: undefined, redo };
    });
  }

  setWindowMode(mode: CompanyWindowMode, keepRunning?: boolean | null): Promise<CompanyRegistry> {
    const redo: Redo = (r) => {
      r.mode = mode;
      if (typeof keepRunning === "boolean") r.switcherKeepRunning = keepRunning;
    };
    return this.change(async (r) => {
      redo(r);
      return { registry: r, result: cloneRegistry(r), redo };
    });
  }

  /**
   * Removes a listed company (never the last one). `removeFiles` runs only for
   * an id the registry lists, before the registry is written.
   */
  deleteCompany(id: string, removeFiles: (id: string) => Promise<void>): Promise<CompanyRegistry> {
    const redo: Redo = (r) => {
      if (r.companies.length <= 1 || !r.companies.some((c) => c.id === id)) return;
      r.companies = r.companies.filter((c) => c.id !== id);
      if (r.activeId === id) r.activeId = r.companies[0].id;
    };
    return this.change(async (r) => {
      if (r.companies.length <= 1 || !r.companies.some((c) => c.id === id)) return { registry: null, result: r };
      redo(r);
      await removeFiles(id);
      return { registry: r, result: cloneRegistry(r), redo };
    });
  }
}
