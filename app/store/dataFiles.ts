// The company data files: loading over the defaults, and the debounced save
// (one pending save per window, always written to the file of the company its
// data was taken from). Writes of one window run one after another, so an
// older write never lands after a newer one.
//
// The debounce never puts a save off for long: while changes keep coming, one
// is written at least every SAVE_LONGEST_WAIT_MS, so a crash loses little. A
// write that fails is tried again until one succeeds, and the owner sees a
// standing notice meanwhile; the file on disk is left as last written.
//
// A data file that exists but cannot be read or parsed, or whose data no save
// could write back as it was read, is never overwritten: it is copied aside
// (same folder, dated name) before the company starts empty, and when even the
// copy fails the company stays read-only (nothing is saved for it). Either way
// the owner is told.
import type { FsService } from "../platform/types";
import { defaultSettings, emptyCompanyData } from "./factories";
import type { CompanyData } from "./model";
import { toJsonPieces } from "./jsonPieces";
import { APP_DATA, dataPathOf, folderOf, isRecord, isSafeCompanyId, setAsidePath } from "./paths";
import { SAVE_RETRY_MS, dataSaveProblem } from "./saveProblems";
import { unsavableReason } from "./savable";
import { coerceShapes } from "./shapes";
import type { SecretVault } from "./secretsAtRest";
import type { StoreTimers } from "./storeTypes";

export const SAVE_DELAY_MS = 300;
/** The longest a change waits for its save while later changes keep restarting the debounce. */
export const SAVE_LONGEST_WAIT_MS = 2_000;

export interface DataFileDeps {
  fs(): FsService;
  now(): Date;
  timers: StoreTimers;
  vault: SecretVault;
  tell(text: string): void;
  /** The standing notice about failed saves: its text, or null once a save succeeded. */
  saveProblem(text: string | null): void;
}

interface Pending {
  companyId: string;
  data: CompanyData;
  timer: unknown;
  /** Runs out SAVE_LONGEST_WAIT_MS after the first change of this pending save; never restarted. */
  deadline: unknown;
}

/** A failed write waiting to be tried again, and the save it came from. */
interface Unsaved {
  data: CompanyData;
  generation: number;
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
  /** Per company, the number of the latest save handed to the writer (a retry never overtakes a newer one). */
  private readonly generations = new Map<string, number>();
  /** Per company, the latest save that failed and waits to be tried again. */
  private readonly unsaved = new Map<string, Unsaved>();
  private retryTimer: unknown = null;

  constructor(private readonly deps: DataFileDeps) {}

  isReadOnly(companyId: string): boolean {
    return this.readOnly.has(companyId);
  }

  async load(companyId: string): Promise<CompanyData> {
    // Changes this window could not write yet are newer than the file: a
    // company shown again goes on from them, and the retry still writes them.
    const kept = this.unsaved.get(companyId);
    if (kept && !this.deleted.has(companyId)) return structuredClone(kept.data);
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
    // Data no save could write back as it is would be lost or changed by the first save.
    const unsavable = unsavableReason(parsed);
    if (unsavable !== null) {
      console.error("loadData failed", new Error(`the file ${unsavable}`));
      await this.setAside(companyId, unsavable);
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

  /** The debounced save: only the data of the last call is written, 300 ms after it (2 s at the most after the first). */
  schedule(companyId: string, data: CompanyData): void {
    const p = this.pending;
    if (p && p.companyId !== companyId) {
      this.dropPending();
      void this.saveNow(p.companyId, p.data);
    }
    const kept = this.pending;
    if (kept) this.deps.timers.clearTimeout(kept.timer);
    const timer = this.deps.timers.setTimeout(() => this.writePending(), SAVE_DELAY_MS);
    const deadline = kept ? kept.deadline : this.deps.timers.setTimeout(() => this.writePending(), SAVE_LONGEST_WAIT_MS);
    this.pending = { companyId, data, timer, deadline };
  }

  private writePending(): void {
    const due = this.pending;
    if (!due) return;
    this.dropPending();
    void this.saveNow(due.companyId, due.data);
  }

  private dropPending(): void {
    const p = this.pending;
    if (!p) return;
    this.deps.timers.clearTimeout(p.timer);
    this.deps.timers.clearTimeout(p.deadline);
    this.pending = null;
  }

  hasPending(): boolean {
    return this.pending !== null;
  }

  /** Writes the pending save at once; resolves when every write so far has ended. */
  flush(): Promise<void> {
    const p = this.pending;
    if (p) {
      this.dropPending();
      return this.saveNow(p.companyId, p.data);
    }
    return this.writes;
  }

  /** Writes the data file now (after any earlier write); a failure is retried and shown to the owner. */
  saveNow(companyId: string, data: CompanyData): Promise<void> {
    const generation = (this.generations.get(companyId) ?? 0) + 1;
    this.generations.set(companyId, generation);
    const run = this.writes.then(() => this.write(companyId, data, generation));
    this.writes = run;
    return run;
  }

  private async write(companyId: string, data: CompanyData, generation: number): Promise<void> {
    if (this.deleted.has(companyId) || this.readOnly.has(companyId)) return;
    if (!isSafeCompanyId(companyId)) {
      // No company chosen yet (or a damaged id): there is no file it could go to.
      console.error("saveNow failed", new Error(`no company folder for the id "${companyId}"`));
      return;
    }
    const fs = this.deps.fs();
    let step: "protect" | "write" = "write";
    try {
      await fs.mkdir(folderOf(companyId), { ...APP_DATA, recursive: true });
      step = "protect";
      const { data: sealed, obsolete } = await this.deps.vault.protect(companyId, data);
      step = "write";
      const text = await toJsonPieces(sealed);
      if (this.deleted.has(companyId)) return;
      await fs.writeTextFile(dataPathOf(companyId), text, APP_DATA);
      this.saved(companyId, generation);
      if (obsolete.length > 0) await this.deps.vault.forget(obsolete);
    } catch (err) {
      console.error("saveNow failed", err);
      this.failed(companyId, data, generation, dataSaveProblem(step, err));
    }
  }

  private saved(companyId: string, generation: number): void {
    const u = this.unsaved.get(companyId);
    if (u && u.generation <= generation) this.unsaved.delete(companyId);
    if (this.unsaved.size === 0) this.deps.saveProblem(null);
  }

  private failed(companyId: string, data: CompanyData, generation: number, problem: string): void {
    const u = this.unsaved.get(companyId);
    if (!u || u.generation < generation) this.unsaved.set(companyId, { data, generation });
    this.deps.saveProblem(problem);
    if (this.retryTimer === null) this.retryTimer = this.deps.timers.setTimeout(() => this.retry(), SAVE_RETRY_MS);
  }

  /** Writes each failed save again, unless a newer save of that company is pending or on its way. */
  private retry(): void {
    this.retryTimer = null;
    for (const [companyId, u] of [...this.unsaved]) {
      if (this.deleted.has(companyId)) {
        this.unsaved.delete(companyId);
        continue;
      }
      if (this.pending?.companyId === companyId || this.generations.get(companyId) !== u.generation) continue;
      void this.saveNow(companyId, u.data);
    }
    if (this.unsaved.size === 0) this.deps.saveProblem(null);
  }

  /** Drops a pending save of the company and refuses every later one. */
  markDeleted(companyId: string): void {
    this.deleted.add(companyId);
    if (this.pending?.companyId === companyId) this.dropPending();
    if (this.unsaved.delete(companyId) && this.unsaved.size === 0) this.deps.saveProblem(null);
  }

  /** Waits for writes in flight (a deletion must not race a write that recreates the folder). */
  idle(): Promise<void> {
    return this.writes;
  }
}
