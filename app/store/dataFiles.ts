// The company data files: loading over the defaults, and the debounced save
// (one pending save per window, always written to the file of the company its
// data was taken from). Writes of one window run one after another, so an
// older write never lands after a newer one.
//
// A data file that exists but cannot be read or parsed is never overwritten:
// it is copied aside (same folder, dated name) before the company starts empty,
// and when even the copy fails the company stays read-only (nothing is saved
// for it). Either way the owner is told.
import type { FsService } from "../platform/types";
import { defaultSettings, emptyCompanyData } from "./factories";
import type { CompanyData } from "./model";
import { toJsonTextInPieces } from "./jsonPieces";
import { APP_DATA, dataPathOf, folderOf, isRecord, isSafeCompanyId, setAsidePath } from "./paths";
import { coerceShapes } from "./shapes";
import type { SecretVault } from "./secretsAtRest";
import type { StoreTimers } from "./storeTypes";

export const SAVE_DELAY_MS = 300;

export interface DataFileDeps {
  fs(): FsService;
  now(): Date;
  timers: StoreTimers;
  vault: SecretVault;
  tell(text: string): void;
}

interface Pending {
  companyId: string;
  data: CompanyData;
  timer: unknown;
}

/** The data a parsed file describes: the defaults with the file's members laid over them. */
export function overlayDefaults(parsed: Record<string, unknown>): CompanyData {
  const data = { ...emptyCompanyData(), ...parsed } as CompanyData;
  data.settings = { ...defaultSettings(), ...(isRecord(parsed.settings) ? parsed.settings : {}) };
  return data;
}

export class DataFiles {
  private pending: Pending | null = null;
  private writes: Promise<void> = Promise.resolve();
  /** Companies deleted in this window: nothing is saved for them afterwards. */
  private readonly deleted = new Set<string>();
  /** Companies whose unreadable file could not be copied aside: never written. */
  private readonly readOnly = new Set<string>();

  constructor(private readonly deps: DataFileDeps) {}

  isReadOnly(companyId: string): boolean {
    return this.readOnly.has(companyId);
  }

  async load(companyId: string): Promise<CompanyData> {
    const fs = this.deps.fs();
    const path = dataPathOf(companyId);
    let text: string;
    try {
      if (!(await fs.exists(path, APP_DATA))) return emptyCompanyData();
      text = await fs.readTextFile(path, APP_DATA);
    } catch (err) {
      console.error("loadData failed", err);
      await this.setAside(companyId, "couldn't be read");
      return emptyCompanyData();
    }
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
      if (!isRecord(parsed)) throw new Error("the file does not hold a company's data");
    } catch (err) {
      console.error("loadData failed", err);
      await this.setAside(companyId, "couldn't be read");
      return emptyCompanyData();
    }
    const data = overlayDefaults(parsed);
    // Members of the wrong type are replaced so the store can work; keep the original first.
    const dropped = coerceShapes(data, parsed.settings);
    if (dropped.length > 0) {
      console.error("loadData: damaged members", dropped);
      await this.setAside(companyId, `had damaged parts (${dropped.slice(0, 3).join(", ")}${dropped.length > 3 ? ", …" : ""})`, true);
    }
    const lost = await this.deps.vault.reveal(companyId, data);
    if (lost > 0) {
      this.deps.tell(
        `${lost === 1 ? "One saved key or token" : `${lost} saved keys or tokens`} of this company couldn't be unlocked on this computer. ` +
          "Enter them again in Settings; until then the stored values are kept as they are.",
      );
    }
    return data;
  }

  /** Copies the company's file aside; when that fails the company becomes read-only. */
  private async setAside(companyId: string, what: string, keptData = false): Promise<void> {
    const path = dataPathOf(companyId);
    const target = setAsidePath(path, this.deps.now());
    try {
      await this.deps.fs().copyFile(path, target, { fromPathBaseDir: "appData", toPathBaseDir: "appData" });
      const name = target.slice(target.lastIndexOf("/") + 1);
      this.deps.tell(
        `This company's data file ${what}. Ormex kept the original as ${name} in the company's folder` +
          (keptData ? " and loaded what it could." : " and started the company empty."),
      );
    } catch (err) {
      console.error("loadData: could not copy the file aside", err);
      this.readOnly.add(companyId);
      this.deps.tell(
        `This company's data file ${what}, and Ormex couldn't make a copy of it. ` +
          "To keep it safe, nothing will be saved for this company until the file is repaired or moved away and the company is opened again.",
      );
    }
  }

  /** The debounced save: only the data of the last call is written, 300 ms after it. */
  schedule(companyId: string, data: CompanyData): void {
    const p = this.pending;
    if (p && p.companyId !== companyId) {
      this.deps.timers.clearTimeout(p.timer);
      this.pending = null;
      void this.saveNow(p.companyId, p.data);
    } else if (p) {
      this.deps.timers.clearTimeout(p.timer);
    }
    const timer = this.deps.timers.setTimeout(() => {
      const due = this.pending;
      if (!due || due.timer !== timer) return;
      this.pending = null;
      void this.saveNow(due.companyId, due.data);
    }, SAVE_DELAY_MS);
    this.pending = { companyId, data, timer };
  }

  hasPending(): boolean {
    return this.pending !== null;
  }

  /** Writes the pending save at once; resolves when every write so far has ended. */
  flush(): Promise<void> {
    const p = this.pending;
    if (p) {
      this.deps.timers.clearTimeout(p.timer);
      this.pending = null;
      return this.saveNow(p.companyId, p.data);
    }
    return this.writes;
  }

  /** Writes the data file now (after any earlier write); failures go to the console only. */
  saveNow(companyId: string, data: CompanyData): Promise<void> {
    const run = this.writes.then(() => this.write(companyId, data));
    this.writes = run;
    return run;
  }

  private async write(companyId: string, data: CompanyData): Promise<void> {
    if (this.deleted.has(companyId) || this.readOnly.has(companyId)) return;
    if (!isSafeCompanyId(companyId)) {
      // No company chosen yet (or a damaged id): there is no file it could go to.
      console.error("saveNow failed", new Error(`no company folder for the id "${companyId}"`));
      return;
    }
    try {
      const fs = this.deps.fs();
      await fs.mkdir(folderOf(companyId), { ...APP_DATA, recursive: true });
      const { data: sealed, obsolete } = await this.deps.vault.protect(companyId, data);
      const text = await toJsonTextInPieces(sealed);
      if (this.deleted.has(companyId)) return;
      await fs.writeTextFile(dataPathOf(companyId), text, APP_DATA);
      if (obsolete.length > 0) await this.deps.vault.forget(obsolete);
    } catch (err) {
      console.error("saveNow failed", err);
    }
  }

  /** Drops a pending save of the company and refuses every later one. */
  markDeleted(companyId: string): void {
    this.deleted.add(companyId);
    if (this.pending?.companyId === companyId) {
      this.deps.timers.clearTimeout(this.pending.timer);
      this.pending = null;
    }
  }

  /** Waits for writes in flight (a deletion must not race a write that recreates the folder). */
  idle(): Promise<void> {
    return this.writes;
  }
}
