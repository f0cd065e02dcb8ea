// Saves that fail: the owner is told once in a standing notice, the file on
// disk is left as last written, and the save is tried again until it lands.
import type { Platform } from "../platform/types";
import { companyFilesOf } from "./companyStore";
import { SAVE_RETRY_MS } from "./saveProblems";
import { COMPANY, OTHER, dataFileHelpers, dataPath, fakeTimers } from "./testing/storeKit";
import { kitPerTest, type Kit } from "./testing/storeKit";

let kit: Kit;
kitPerTest((k) => (kit = k));

const { put, readJson, registryOf, startedWindow } = dataFileHelpers(() => kit);

describe("saves that fail", () => {
  /** The main platform, with one failure switched on until the test mends it. */
  function breakable(fault: "protect" | "write") {
    const p = kit.platform;
    const state = { broken: true };
    const fails = (to: string) => state.broken && fault === "write" && to === dataPath();
    const full = () => Promise.reject(new Error("No space left on device"));
    const platform: Platform = {
      ...p,
      secrets: { ...p.secrets, protect: (v) => (state.broken && fault === "protect" ? Promise.reject(new Error("the key file is damaged")) : p.secrets.protect(v)) },
      fs: {
        ...p.fs,
        writeTextFile: (to, text, o) => (fails(to) ? full() : p.fs.writeTextFile(to, text, o)),
        writeJsonFile: (to, compact, o) => (fails(to) ? full() : p.fs.writeJsonFile(to, compact, o)),
      },
    };
    return { platform, state };
  }

  it.each<[string, "protect" | "write", string[]]>([
    ["a secret that cannot be protected", "protect", ["keys and tokens couldn't be locked", "the key file is damaged", "key file"]],
    ["a full disk", "write", ["data file couldn't be written", "No space left on device", "Free some disk space"]],
  ])("%s: the owner is told once, the saved file is untouched, and the save is retried until it lands", async (_name, fault, says) => {
    await registryOf(COMPANY);
    await put(dataPath(), JSON.stringify({ settings: { companyName: "as saved" } }));
    const { platform, state } = breakable(fault);
    const store = await startedWindow({ platform });
    const notices: (string | null)[] = [];
    store.subscribe((next, prev) => {
      if (next.saveProblem !== prev.saveProblem) notices.push(next.saveProblem);
    });
    fakeTimers();
    const files = companyFilesOf(store);
    store.getState().updateSettings({ anthropicKey: "sk-new", companyName: "first change" });
    await files.flush();
    store.getState().updateSettings({ companyName: "second change" });
    await files.flush();

    expect(notices).toHaveLength(1);
    for (const part of says) expect(notices[0]).toContain(part);
    expect(notices[0]).toContain("keeps trying");
    expect(await readJson(dataPath())).toEqual({ settings: { companyName: "as saved" } });

    // Still broken: the retry fails quietly, the notice stands.
    vi.advanceTimersByTime(SAVE_RETRY_MS);
    await files.flush();
    expect(notices).toHaveLength(1);

    state.broken = false;
    vi.advanceTimersByTime(SAVE_RETRY_MS);
    await files.flush();
    expect((await readJson(dataPath())).settings.companyName).toBe("second change");
    expect(notices).toEqual([notices[0], null]);
    expect(store.getState().saveProblem).toBeNull();
  });

  it("a retry never writes older data over a newer save", async () => {
    await registryOf(COMPANY);
    const { platform, state } = breakable("write");
    const store = await startedWindow({ platform });
    fakeTimers();
    const files = companyFilesOf(store);
    store.getState().updateSettings({ companyName: "old" });
    await files.flush();
    state.broken = false;
    store.getState().updateSettings({ companyName: "new" });
    vi.advanceTimersByTime(SAVE_RETRY_MS);
    await files.flush();
    expect((await readJson(dataPath())).settings.companyName).toBe("new");
    expect(store.getState().saveProblem).toBeNull();
  });

  it("keeps the notice across a switch while the other company's save still fails, and its changes while the window is open", async () => {
    await registryOf(COMPANY, OTHER);
    const { platform, state } = breakable("write");
    const store = await startedWindow({ platform });
    fakeTimers();
    store.getState().updateSettings({ companyName: "made in A" });
    await store.getState().switchCompany(OTHER);
    store.getState().updateSettings({ companyName: "made in B" });
    await companyFilesOf(store).flush();
    expect((await readJson(dataPath(OTHER))).settings.companyName).toBe("made in B");
    expect(store.getState().saveProblem).toContain("couldn't be written");
    // Shown again before the retry landed: the window goes on from what it could not write.
    await store.getState().switchCompany(COMPANY);
    expect(store.getState().data.settings.companyName).toBe("made in A");
    state.broken = false;
    vi.advanceTimersByTime(SAVE_RETRY_MS);
    await companyFilesOf(store).flush();
    expect((await readJson(dataPath(COMPANY))).settings.companyName).toBe("made in A");
    expect(store.getState().saveProblem).toBeNull();
  });
});
