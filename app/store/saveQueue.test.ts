// Saves under steady work, when a write costs more than the longest wait: one
// write in flight and at most one waiting per company with its newest data, so
// the file keeps up with the page and a switch waits for two writes, not a
// backlog. The writes take their time on the fake clock.
import type { JsonToWrite, Platform } from "../platform/types";
import { wholeText } from "../platform/wholeText";
import { companyFilesOf } from "./companyStore";
import { SAVE_DELAY_MS, SAVE_LONGEST_WAIT_MS } from "./dataFiles";
import { emptyCompanyData } from "./factories";
import { SAVE_RETRY_MS } from "./saveProblems";
import { COMPANY, OTHER, dataFileHelpers, dataPath, fakeTimers } from "./testing/storeKit";
import { kitPerTest, type Kit } from "./testing/storeKit";

let kit: Kit;
kitPerTest((k) => (kit = k));

const { registryOf, startedWindow } = dataFileHelpers(() => kit);

const WRITE_MS = 3_000;
const now = () => vi.getMockedSystemTime()!.getTime();

interface Write {
  path: string;
  companyName: string;
  started: number;
  ended: number;
  failed: boolean;
}

/**
 * A platform on which every data-file write takes WRITE_MS of the fake clock
 * and is only recorded, in the order the writes end. `failing` makes the writes
 * that end while it is set fail.
 */
function slowDataFiles(p: Platform) {
  const writes: Write[] = [];
  const held = new Set<() => void>();
  const state = { failing: false, released: false, begun: 0, reached: 0 };
  const isDataFolder = (path: string) => path.startsWith("Ormex/companies/");
  const slowWrite = async (path: string, text: JsonToWrite): Promise<void> => {
    if (state.released) return;
    const companyName = JSON.parse(await wholeText(text)).settings.companyName;
    state.reached++;
    const started = now();
    return new Promise<void>((resolve, reject) => {
      const end = () => {
        held.delete(end);
        const failed = state.failing;
        writes.push({ path, companyName, started, ended: now(), failed });
        if (failed) reject(new Error("No space left on device"));
        else resolve();
      };
      held.add(end);
      setTimeout(end, WRITE_MS);
    });
  };
  const platform: Platform = {
    ...p,
    fs: {
      ...p.fs,
      // A write's first step: counted, so the test can wait until each begun write waits on the clock.
      mkdir: (path, o) => (isDataFolder(path) ? (state.begun++, Promise.resolve()) : p.fs.mkdir(path, o)),
      writeTextFile: (path, text, o) => (isDataFolder(path) ? slowWrite(path, text) : p.fs.writeTextFile(path, text, o)),
      writeJsonFile: (path, compact, o) => (isDataFolder(path) ? slowWrite(path, compact) : p.fs.writeJsonFile(path, compact, o)),
    },
  };
  /** What the file holds: the company name of its last write that landed. */
  const onDisk = (path = dataPath()) => writes.filter((w) => w.path === path && !w.failed).at(-1)?.companyName;
  /** Until each begun write waits on the clock (its protecting and piecing run on the real event loop). */
  const settled = () => until(() => state.reached === state.begun);
  /** Lets the fake clock run `ms`, each begun write reaching its wait on the clock before time moves on. */
  async function advance(ms: number): Promise<void> {
    await settled();
    await vi.advanceTimersByTimeAsync(ms);
    await settled();
  }
  /** Ends the writes still held and lets later ones end at once (a failed test must not leave a save waiting on a stopped clock). */
  const release = () => {
    state.released = true;
    [...held].forEach((end) => end());
  };
  return { platform, writes, state, onDisk, advance, release };
}

let release: () => void = () => undefined;
afterEach(() => release());

async function slowWindow() {
  await registryOf(COMPANY, OTHER);
  const slow = slowDataFiles(kit.platform);
  release = slow.release;
  const store = await startedWindow({ platform: slow.platform });
  fakeTimers();
  return { ...slow, store, files: companyFilesOf(store) };
}

/** Until `done()` holds, waiting on the real event loop while the fake clock stands (vi.waitFor would move it). */
async function until(done: () => boolean): Promise<void> {
  const giveUp = performance.now() + 10_000;
  while (!done()) {
    if (performance.now() > giveUp) throw new Error("waited 10 s in vain");
    await new Promise((resolve) => setImmediate(resolve));
  }
}

/** Settles `promise` while the fake clock runs, and says how long it took on that clock. */
async function timed(promise: Promise<void>, advance: (ms: number) => Promise<void>): Promise<number> {
  let done = false;
  void promise.then(() => (done = true));
  const from = now();
  for (let i = 0; i < 1_000 && !done; i++) await advance(100);
  expect(done).toBe(true);
  return now() - from;
}

describe("saves under steady work", () => {
  it("keep the file within two writes and the longest wait of the page while a write takes 3 s and changes come every 100 ms for a minute", async () => {
    const { store, files, writes, onDisk, advance } = await slowWindow();
    const madeAt: number[] = [];
    let worstLag = 0;
    for (let i = 0; i < 600; i++) {
      madeAt.push(now());
      store.getState().updateSettings({ companyName: `change ${i}` });
      await advance(100);
      // The lag: how long the oldest change the file does not hold has waited.
      const held = onDisk();
      const firstMissing = held === undefined ? 0 : Number(held.slice("change ".length)) + 1;
      if (firstMissing < madeAt.length) worstLag = Math.max(worstLag, now() - madeAt[firstMissing]);
    }
    console.info(`worst lag of the file behind the page in the minute: ${worstLag} ms; writes landed: ${writes.length}`);
    expect(worstLag).toBeLessThan(2 * WRITE_MS + SAVE_LONGEST_WAIT_MS);
    // Back to back: each write starts as the one before it ends (within a step of the test), with the newest data then.
    for (let i = 1; i < writes.length; i++) expect(writes[i].started - writes[i - 1].ended).toBeLessThanOrEqual(100);
    for (const w of writes) expect(w.started - madeAt[Number(w.companyName.slice("change ".length))]).toBeLessThanOrEqual(100);
    expect(writes.length).toBeGreaterThanOrEqual(Math.floor((60_000 - SAVE_LONGEST_WAIT_MS) / WRITE_MS));
    // What is left when the changes stop: the write in flight and the newest data, no backlog.
    const finished = await timed(files.flush(), advance);
    expect(finished).toBeLessThanOrEqual(2 * WRITE_MS);
    expect(onDisk()).toBe("change 599");
  });

  it("a flush while a write is in flight and one waits ends when those two have landed, not a later one", async () => {
    const { store, files, writes, state, advance } = await slowWindow();
    store.getState().updateSettings({ companyName: "in flight" });
    await advance(SAVE_DELAY_MS);
    store.getState().updateSettings({ companyName: "replaced while waiting" });
    store.getState().updateSettings({ companyName: "waiting" });
    let flushed = false;
    const flush = files.flush().then(() => (flushed = true));
    await advance(WRITE_MS);
    expect(writes.map((w) => w.companyName)).toEqual(["in flight"]);
    // The waiting write has begun; a change now waits for a later write.
    store.getState().updateSettings({ companyName: "after the flush" });
    await advance(WRITE_MS - 100);
    expect(flushed).toBe(false);
    await advance(100);
    await flush;
    // Resolved with the second landing; the change after the flush is on its way, not yet on disk.
    expect(writes.map((w) => w.companyName)).toEqual(["in flight", "waiting"]);
    expect(state.reached).toBe(3);
    await timed(files.flush(), advance);
    expect(writes.map((w) => w.companyName)).toEqual(["in flight", "waiting", "after the flush"]);
  });

  it("a switch while a write is in flight and one waits lands both in the old company's file and then shows the new company", async () => {
    const { store, writes, onDisk, advance } = await slowWindow();
    store.getState().updateSettings({ companyName: "A in flight" });
    await advance(SAVE_DELAY_MS);
    store.getState().updateSettings({ companyName: "A waiting" });
    let switched = false;
    const switching = store
      .getState()
      .switchCompany(OTHER)
      .then(() => (switched = true));
    await advance(2 * WRITE_MS - 100);
    expect(switched).toBe(false);
    await advance(100);
    await switching;
    expect(store.getState().companyId).toBe(OTHER);
    expect(writes.map((w) => [w.path, w.companyName])).toEqual([
      [dataPath(COMPANY), "A in flight"],
      [dataPath(COMPANY), "A waiting"],
    ]);
    expect(onDisk(dataPath(OTHER))).toBeUndefined();
  });

  it("a failed write is retried after a newer change only if that change was not written first", async () => {
    const { store, files, writes, state, onDisk, advance } = await slowWindow();
    state.failing = true;
    store.getState().updateSettings({ companyName: "fails" });
    await advance(SAVE_DELAY_MS);
    store.getState().updateSettings({ companyName: "newer" });
    await advance(WRITE_MS);
    expect(store.getState().saveProblem).toContain("couldn't be written");
    // The newer save began as the failed one ended; it lands before the retry is due.
    state.failing = false;
    await advance(SAVE_RETRY_MS + WRITE_MS);
    expect(writes.map((w) => [w.companyName, w.failed])).toEqual([
      ["fails", true],
      ["newer", false],
    ]);
    expect(onDisk()).toBe("newer");
    expect(store.getState().saveProblem).toBeNull();
    await timed(files.flush(), advance);
    expect(writes).toHaveLength(2);
  });

  it("a failed write whose newer change failed too is retried with the newer data only", async () => {
    const { store, files, writes, state, onDisk, advance } = await slowWindow();
    state.failing = true;
    store.getState().updateSettings({ companyName: "fails" });
    await advance(SAVE_DELAY_MS);
    store.getState().updateSettings({ companyName: "newer, fails too" });
    await advance(2 * WRITE_MS);
    state.failing = false;
    await advance(SAVE_RETRY_MS + WRITE_MS);
    await timed(files.flush(), advance);
    expect(writes.map((w) => [w.companyName, w.failed])).toEqual([
      ["fails", true],
      ["newer, fails too", true],
      ["newer, fails too", false],
    ]);
    expect(onDisk()).toBe("newer, fails too");
    expect(store.getState().saveProblem).toBeNull();
  });

  it("keeps each company's newest data for its own file while another company's write is in flight", async () => {
    const { store, files, writes, onDisk, advance } = await slowWindow();
    const data = (name: string) => ({ ...emptyCompanyData(), settings: { ...store.getState().data.settings, companyName: name } });
    files.scheduleSave(COMPANY, data("A1"));
    await advance(SAVE_DELAY_MS);
    // A1 is in flight. A's newer data waits; B's change comes, then A's newest replaces A's waiting save.
    files.scheduleSave(COMPANY, data("A2"));
    files.scheduleSave(OTHER, data("B1"));
    files.scheduleSave(OTHER, data("B2"));
    files.scheduleSave(COMPANY, data("A3"));
    await timed(files.flush(), advance);
    expect(writes.map((w) => [w.path, w.companyName])).toEqual([
      [dataPath(COMPANY), "A1"],
      [dataPath(COMPANY), "A3"],
      [dataPath(OTHER), "B2"],
    ]);
    expect(onDisk(dataPath(COMPANY))).toBe("A3");
    expect(onDisk(dataPath(OTHER))).toBe("B2");
  });

  it("a company deleted while its save waits behind another's write is never written, and a flush waiting for it still ends", async () => {
    const { store, files, writes, advance } = await slowWindow();
    const data = (name: string) => ({ ...emptyCompanyData(), settings: { ...store.getState().data.settings, companyName: name } });
    files.scheduleSave(COMPANY, data("A"));
    await advance(SAVE_DELAY_MS);
    files.scheduleSave(OTHER, data("B"));
    const flushed = files.flush();
    const deleted = files.deleteCompany(OTHER);
    // The registry is read first; then the waiting save is dropped, A's write still in flight.
    await until(() => !files.hasPendingSave());
    expect(writes).toEqual([]);
    expect(await timed(flushed, advance)).toBeLessThanOrEqual(WRITE_MS);
    // The rest of the deletion is the registry's and the folder's, on the real event loop.
    await deleted;
    expect(writes.map((w) => [w.path, w.companyName])).toEqual([[dataPath(COMPANY), "A"]]);
    expect(files.hasPendingSave()).toBe(false);
  });
});
