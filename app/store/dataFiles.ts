// The company data files: loading over the defaults, and the debounced save,
// always written to the file of the company its data was taken from.
//
// A window writes one file at a time, so an older write never lands after a
// newer one. Besides the write in flight, each company has at most one save
// waiting, and it holds that company's newest data: a change replaces the
// waiting data instead of queueing behind it, however long writes take. A
// waiting save starts once the write in flight has landed and it is due: 300 ms
// after the last change (the debounce), or SAVE_LONGEST_WAIT_MS after the first
// one while changes keep coming. So with W the time one write takes and L the
// longest wait, a change is handed to the file service within the longer of W
// and L, never more than W + L, and is on disk within 2W + L, whatever a write
// costs (a save of another company waiting ahead of it, as around a switch,
// adds its one write). A switch or a closing window waits for the write in
// flight and the waiting ones, never a backlog.
//
// A write that fails is tried again until one succeeds, unless a newer save of
// the company is waiting or on its way, and the owner sees a standing notice
// meanwhile; the file on disk is left as last written.
//
// A data file that exists but cannot be read or parsed, or whose data no save
// could write back as it was read, is never overwritten: it is copied aside
// (same folder, dated name) before the company starts empty, and when even the
// copy fails the company stays read-only (nothing is saved for it). Either way
// the owner is told.
import { isBuiltOnGone } from "../platform/constants";
import type { FsService } from "../platform/types";
import { defaultSettings, emptyCompanyData } from "./factories";
import type { CompanyData } from "./model";
import { BLOCK_RECORDS, type Blocks, blocksAsRead, jsonTextPieces } from "./jsonPieces";
import { APP_DATA, dataPathOf, folderOf, isRecord, isSafeCompanyId, setAsidePath } from "./paths";
import { SAVE_RETRY_MS, dataSaveProblem } from "./saveProblems";
import { ReadChecks } from "./readChecks";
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

/** A company's save not yet handed to the file service: its newest data. */
interface Waiting {
  companyId: string;
  data: CompanyData;
  /** The debounce: restarted by each change until the save is due. */
  timer: unknown;
  /** Runs out SAVE_LONGEST_WAIT_MS after the first change of this save; never restarted. */
  deadline: unknown;
  /** Once due, the order in which it became due (saves start in that order); null while it waits for its timers. */
  dueOrder: number | null;
  /** Settles when this save's write has ended (with whatever newer data replaced it meanwhile). */
  ended: Promise<void>;
  end(): void;
}

/** A failed write waiting to be tried again, and the save it came from. */
interface Unsaved {
  data: CompanyData;
  generation: number;
}

/** A write that landed, or the file as read, whose blocks of records the next write of the same company builds on. */
interface LastWrite {
  companyId: string;
  id: string;
  blocks: Blocks;
}

/** The data a parsed file describes: the defaults with the file's members laid over them. */
export function overlayDefaults(parsed: Record<string, unknown>): CompanyData {
  const data = { ...emptyCompanyData(), ...parsed } as CompanyData;
  data.settings = { ...defaultSettings(), ...(isRecord(parsed.settings) ? parsed.settings : {}) };
  return data;
}

/**
 * The file as read, for the first save to build on as on a write of this
 * window's: the blocks of tasks whose records are still what the file says of
 * them. Only the tasks, the bulk of a company: they are the one list whose
 * alterations on the way in (repairs as they are read, numbers given by
 * normalizeCompanyData, which replaces the records it numbers) are all known.
 */
function writeAsRead(companyId: string, id: string, parsed: Record<string, unknown>, data: CompanyData, checks: ReadChecks): LastWrite | null {
  const altered = checks.tasksAltered(parsed);
  if (altered === undefined || data.tasks !== parsed.tasks) return null;
  const blocks: Blocks = new Map();
  blocksAsRead("tasks", data.tasks, altered, blocks);
  return { companyId, id, blocks };
}

export class DataFiles {
  /** Per company, the save waiting for its timers or for the write in flight. */
  private readonly waiting = new Map<string, Waiting>();
  private inFlight: Promise<void> | null = null;
  private dueCount = 0;
  /** Companies deleted in this window: nothing is saved for them afterwards. */
  private readonly deleted = new Set<string>();
  /** Companies whose unreadable file could not be copied aside: never written. */
  private readonly readOnly = new Set<string>();
  /** Per company, the number of the latest write handed to the file service (a retry never overtakes a newer one). */
  private readonly generations = new Map<string, number>();
  /** Per company, the latest save that failed and waits to be tried again. */
  private readonly unsaved = new Map<string, Unsaved>();
  private retryTimer: unknown = null;
  /**
   * The last write that landed, or the file as the last load read it. Only one
   * company's, and replaced when a company is loaded: it holds that data's
   * records, which nothing else may need.
   */
  private lastWrite: LastWrite | null = null;
  private writeCount = 0;
  private loadCount = 0;

  constructor(private readonly deps: DataFileDeps) {}

  isReadOnly(companyId: string): boolean {
    return this.readOnly.has(companyId);
  }

  async load(companyId: string): Promise<CompanyData> {
    this.lastWrite = null;
    this.loadCount++;
    // Changes this window could not write yet are newer than the file: a
    // company shown again goes on from them, and the retry still writes them.
    const kept = this.unsaved.get(companyId);
    if (kept && !this.deleted.has(companyId)) return structuredClone(kept.data);
    const fs = this.deps.fs();
    const path = dataPathOf(companyId);
    let parsed: unknown;
    const checks = new ReadChecks();
    let readId: string | undefined;
    try {
      if (!(await fs.exists(path, APP_DATA))) return emptyCompanyData();
      const keyedBlocks = { blockRecords: BLOCK_RECORDS, named: (id: string) => (readId = id) };
      parsed = await fs.readJsonFile(path, { ...APP_DATA, keyedBlocks }, checks.visit);
      if (!isRecord(parsed)) throw new Error("the file does not hold a company's data");
    } catch (err) {
      console.error("loadData failed", err);
      await this.setAside(companyId, "couldn't be read");
      return emptyCompanyData();
    }
    // Data no save could write back as it is would be lost or changed by the first save.
    const unsavable = checks.unsavableReason(parsed);
    if (unsavable !== null) {
      console.error("loadData failed", new Error(`the file ${unsavable}`));
      await this.setAside(companyId, unsavable);
      return emptyCompanyData();
    }
    const data = overlayDefaults(parsed);
    // Members of the wrong type are replaced so the store can work; keep the original first.
    const dropped = coerceShapes(data, parsed.settings, checks.tasksRepaired(parsed));
    if (dropped.length > 0) {
      console.error("loadData: damaged members", dropped);
      await this.setAside(companyId, `had damaged parts (${dropped.slice(0, 3).join(", ")}${dropped.length > 3 ? ", …" : ""})`, true);
    }
    if (readId !== undefined && dropped.length === 0) this.lastWrite = writeAsRead(companyId, readId, parsed, data, checks);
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

  /** The debounced save: only the company's newest data is written, 300 ms after its last change (2 s at the most after the first). */
  schedule(companyId: string, data: CompanyData): void {
    // Another company's save no longer waits for changes: it is written as soon as the writer is free.
    for (const w of this.waiting.values()) if (w.companyId !== companyId) this.makeDue(w);
    const w = this.waiting.get(companyId);
    if (!w) {
      const fresh = this.waitingSave(companyId, data);
      fresh.timer = this.deps.timers.setTimeout(() => this.due(fresh), SAVE_DELAY_MS);
      fresh.deadline = this.deps.timers.setTimeout(() => this.due(fresh), SAVE_LONGEST_WAIT_MS);
    } else {
      w.data = data;
      if (w.dueOrder === null) {
        this.deps.timers.clearTimeout(w.timer);
        w.timer = this.deps.timers.setTimeout(() => this.due(w), SAVE_DELAY_MS);
      }
    }
    this.startNext();
  }

  hasPending(): boolean {
    return this.waiting.size > 0;
  }

  /** Writes every waiting save without waiting for its timers; resolves when they and the write in flight have ended. */
  flush(): Promise<void> {
    for (const w of this.waiting.values()) this.makeDue(w);
    const ends = [...this.waiting.values()].map((w) => w.ended);
    if (this.inFlight) ends.push(this.inFlight);
    this.startNext();
    return Promise.all(ends).then(() => undefined);
  }

  /** Writes the data file as soon as the write in flight has ended; a failure is retried and shown to the owner. */
  saveNow(companyId: string, data: CompanyData): Promise<void> {
    const w = this.waiting.get(companyId) ?? this.waitingSave(companyId, data);
    w.data = data;
    this.makeDue(w);
    const ended = w.ended;
    this.startNext();
    return ended;
  }

  private waitingSave(companyId: string, data: CompanyData): Waiting {
    let end!: () => void;
    const ended = new Promise<void>((resolve) => (end = resolve));
    const w: Waiting = { companyId, data, timer: null, deadline: null, dueOrder: null, ended, end };
    this.waiting.set(companyId, w);
    return w;
  }

  private due(w: Waiting): void {
    // A timer of a save already written or dropped has nothing left to do.
    if (this.waiting.get(w.companyId) !== w) return;
    this.makeDue(w);
    this.startNext();
  }

  private makeDue(w: Waiting): void {
    if (w.dueOrder !== null) return;
    this.deps.timers.clearTimeout(w.timer);
    this.deps.timers.clearTimeout(w.deadline);
    w.dueOrder = ++this.dueCount;
  }

  /** Hands the save due first to the file service, unless a write is still in flight. */
  private startNext(): void {
    if (this.inFlight) return;
    let next: Waiting | null = null;
    for (const w of this.waiting.values()) if (w.dueOrder !== null && (next === null || w.dueOrder < next.dueOrder!)) next = w;
    if (next === null) return;
    const { companyId, data } = next;
    this.waiting.delete(companyId);
    const generation = (this.generations.get(companyId) ?? 0) + 1;
    this.generations.set(companyId, generation);
    const started = next;
    const run = this.write(companyId, data, generation).finally(() => {
      this.inFlight = null;
      started.end();
      this.startNext();
    });
    this.inFlight = run;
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
      if (this.deleted.has(companyId)) return;
      await this.writeData(fs, companyId, sealed);
      this.saved(companyId, generation);
      if (obsolete.length > 0) await this.deps.vault.forget(obsolete);
    } catch (err) {
      console.error("saveNow failed", err);
      this.failed(companyId, data, generation, dataSaveProblem(step, err));
    }
  }

  /**
   * Writes the data, built on the company's last write: blocks of records that
   * are the same objects as then are neither made nor sent again. When the
   * file service no longer has that write, the text goes whole.
   */
  private async writeData(fs: FsService, companyId: string, data: CompanyData): Promise<void> {
    const base = this.lastWrite?.companyId === companyId ? this.lastWrite : null;
    this.lastWrite = null;
    const loads = this.loadCount;
    const attempt = async (builtOn: LastWrite | null): Promise<LastWrite> => {
      const blocks: Blocks = new Map();
      const id = `${++this.writeCount}-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
      // Made as it is written: the first pieces are on their way while the later ones are made.
      // Compact: the file service adds the indentation on the far side (the file stays two-space JSON).
      const pieces = jsonTextPieces(data, { kept: blocks, previous: builtOn?.blocks });
      await fs.writeJsonFile(dataPathOf(companyId), pieces, { ...APP_DATA, id, builtOn: builtOn?.id });
      return { companyId, id, blocks };
    };
    let written: LastWrite;
    try {
      written = await attempt(base);
    } catch (err) {
      if (base === null || !isBuiltOnGone(err)) throw err;
      written = await attempt(null);
    }
    if (this.loadCount === loads && !this.deleted.has(companyId)) this.lastWrite = written;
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

  /** Writes each failed save again, unless a newer save of that company is waiting or on its way. */
  private retry(): void {
    this.retryTimer = null;
    for (const [companyId, u] of [...this.unsaved]) {
      if (this.deleted.has(companyId)) {
        this.unsaved.delete(companyId);
        continue;
      }
      if (this.waiting.has(companyId) || this.generations.get(companyId) !== u.generation) continue;
      void this.saveNow(companyId, u.data);
    }
    if (this.unsaved.size === 0) this.deps.saveProblem(null);
  }

  /** Drops the company's waiting save and refuses every later one. */
  markDeleted(companyId: string): void {
    this.deleted.add(companyId);
    const w = this.waiting.get(companyId);
    if (w) {
      this.deps.timers.clearTimeout(w.timer);
      this.deps.timers.clearTimeout(w.deadline);
      this.waiting.delete(companyId);
      w.end();
    }
    if (this.unsaved.delete(companyId) && this.unsaved.size === 0) this.deps.saveProblem(null);
  }

  /** Waits for the write in flight (a deletion must not race a write that recreates the folder). */
  idle(): Promise<void> {
    return this.inFlight ?? Promise.resolve();
  }
}
