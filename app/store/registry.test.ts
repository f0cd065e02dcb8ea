import { existsSync } from "node:fs";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import { dirname } from "node:path";

import type { Platform } from "../platform/types";
import { companyFilesOf } from "./companyStore";
import { SAVE_RETRY_MS } from "./saveProblems";
import { kitPerTest, type Kit } from "./testing/storeKit";

let kit: Kit;
kitPerTest((k) => (kit = k));

async function put(relative: string, text: string) {
  await mkdir(dirname(kit.abs(relative)), { recursive: true });
  await writeFile(kit.abs(relative), text);
}
const read = (relative: string) => readFile(kit.abs(relative), "utf8");
const readJson = async (relative: string) => JSON.parse(await read(relative));
const windowFiles = (opts: Parameters<Kit["window"]>[0] = {}) => companyFilesOf(kit.window(opts).store);

/** A platform whose file writes to one path fail (a full disk, a locked file). */
function failingWrites(p: Platform, path: string): Platform {
  return { ...p, fs: { ...p.fs, writeTextFile: (to, text, o) => (to === path ? Promise.reject(new Error("disk full")) : p.fs.writeTextFile(to, text, o)) } };
}

describe("first start", () => {
  it("creates Default Company and writes the registry with two-space JSON", async () => {
    const files = windowFiles();
    const r = await files.selectStartupCompany();
    expect(r.companies.map((c) => c.name)).toEqual(["Default Company"]);
    expect(r).toMatchObject({ activeId: r.companies[0].id, mode: "switcher", switcherKeepRunning: false });
    expect(files.currentCompanyId()).toBe(r.companies[0].id);
    const text = await read("Ormex/companies.json");
    expect(text).toBe(JSON.stringify(r, null, 2) + "\n");
    expect(existsSync(kit.abs(`Ormex/companies/${r.activeId}`))).toBe(true);
    expect(existsSync(kit.abs(`Ormex/companies/${r.activeId}/ormex-data.json`))).toBe(false);
  });

  it("migrates the older single file unchanged, then removes it", async () => {
    const old = '{\n "tasks": [],\n "settings": {"companyName": "Old Co"}, "extra": 1}';
    await put("Ormex/ormex-data.json", old);
    const r = await windowFiles().selectStartupCompany();
    expect(await read(`Ormex/companies/${r.activeId}/ormex-data.json`)).toBe(old);
    expect(existsSync(kit.abs("Ormex/ormex-data.json"))).toBe(false);
    expect((await readJson("Ormex/companies.json")).companies[0].name).toBe("Default Company");
  });

  it("keeps the older file when the registry cannot be written", async () => {
    await put("Ormex/ormex-data.json", '{"tasks": []}');
    const files = windowFiles({ platform: failingWrites(kit.platform, "Ormex/companies.json") });
    await files.selectStartupCompany();
    expect(existsSync(kit.abs("Ormex/ormex-data.json"))).toBe(true);
    expect(existsSync(kit.abs("Ormex/companies.json"))).toBe(false);
    // The next start migrates again, now completely.
    const r = await windowFiles().selectStartupCompany();
    expect(existsSync(kit.abs("Ormex/ormex-data.json"))).toBe(false);
    expect(await read(`Ormex/companies/${r.activeId}/ormex-data.json`)).toBe('{"tasks": []}');
  });

  it("replaces a registry that lists no company", async () => {
    await put("Ormex/companies.json", JSON.stringify({ companies: [], activeId: "x" }));
    const r = await windowFiles().selectStartupCompany();
    expect(r.companies.map((c) => c.name)).toEqual(["Default Company"]);
    expect((await readJson("Ormex/companies.json")).companies).toHaveLength(1);
  });
});

describe("reading the registry", () => {
  it("repairs missing members and keeps unknown ones", async () => {
    await put("Ormex/companies.json", JSON.stringify({ companies: [{ id: "a", name: "A", createdAt: "t" }], activeId: "gone", future: { x: 1 } }));
    const files = windowFiles();
    const r = await files.loadRegistry();
    expect(r).toMatchObject({ activeId: "a", mode: "switcher", switcherKeepRunning: false, future: { x: 1 } });
    await files.renameCompany("a", "A2");
    expect(await readJson("Ormex/companies.json")).toMatchObject({ activeId: "a", mode: "switcher", future: { x: 1 } });
  });

  it("uses the window's copy when the file goes missing later", async () => {
    const files = windowFiles();
    const first = await files.selectStartupCompany();
    await import("node:fs/promises").then((fs) => fs.rm(kit.abs("Ormex/companies.json")));
    expect((await files.loadRegistry()).companies.map((c) => c.id)).toEqual(first.companies.map((c) => c.id));
  });

  it.each([
    ["?company=b", "b"],
    ["?company=unlisted", "a"],
    ["", "a"],
  ])("a window opened with %j shows %s and leaves the registry alone", async (search, shown) => {
    await put("Ormex/companies.json", JSON.stringify({ companies: [{ id: "a", name: "A", createdAt: "t" }, { id: "b", name: "B", createdAt: "t" }], activeId: "a", mode: "windows", switcherKeepRunning: false }, null, 2));
    const before = await read("Ormex/companies.json");
    const files = windowFiles({ locationSearch: () => search });
    await files.selectStartupCompany();
    expect(files.currentCompanyId()).toBe(shown);
    expect(await read("Ormex/companies.json")).toBe(before);
  });
});

describe("changes", () => {
  it("names a company made with blanks only New Company and keeps a name on a blank rename", async () => {
    const files = windowFiles();
    await files.selectStartupCompany();
    const entry = await files.createCompany("   ");
    expect(entry.name).toBe("New Company");
    expect(existsSync(kit.abs(`Ormex/companies/${entry.id}`))).toBe(true);
    expect((await files.loadData(entry.id)).settings.companyName).toBe("My Company");
    await files.renameCompany(entry.id, "  ");
    await files.renameCompany("unlisted", "Ghost");
    await files.renameCompany(entry.id, "  Acme  ");
    const r = await readJson("Ormex/companies.json");
    expect(r.companies.map((c: { name: string }) => c.name)).toEqual(["Default Company", "Acme"]);
  });

  it("gives a company made with a name that name inside too, and keeps the two apart on a rename", async () => {
    const files = windowFiles();
    await files.selectStartupCompany();
    const entry = await files.createCompany("  Acme Labs ");
    expect(entry.name).toBe("Acme Labs");
    const data = await files.loadData(entry.id);
    expect(data.settings.companyName).toBe("Acme Labs");
    expect([data.employees, data.tasks, data.projects]).toEqual([[], [], []]);
    await files.renameCompany(entry.id, "Acme Holdings");
    expect((await files.loadData(entry.id)).settings.companyName).toBe("Acme Labs");
  });

  it("a change that cannot be written stays with the window, is shown once and lands with a later write", async () => {
    await put("Ormex/companies.json", JSON.stringify({ companies: [{ id: "a", name: "A", createdAt: "t" }], activeId: "a", mode: "switcher", switcherKeepRunning: false }));
    const state = { broken: true };
    const p = kit.platform;
    const platform: Platform = {
      ...p,
      fs: { ...p.fs, writeTextFile: (to, text, o) => (state.broken && to === "Ormex/companies.json" ? Promise.reject(new Error("Read-only file system")) : p.fs.writeTextFile(to, text, o)) },
    };
    const { store } = kit.window({ platform });
    const files = companyFilesOf(store);
    await files.selectStartupCompany();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const made = await files.createCompany("Made while broken");
      await files.renameCompany("a", "A renamed");
      expect(store.getState().saveProblem).toContain("list of companies (Read-only file system)");
      // The file still says what it said; this window knows both changes.
      expect((await readJson("Ormex/companies.json")).companies.map((c: { name: string }) => c.name)).toEqual(["A"]);
      expect((await files.loadRegistry()).companies.map((c) => c.name)).toEqual(["A renamed", "Made while broken"]);

      // Another window changes the file meanwhile; the retry keeps its change too.
      const other = windowFiles();
      await other.setWindowMode("windows", true);
      state.broken = false;
      vi.advanceTimersByTime(SAVE_RETRY_MS);
      await vi.waitFor(() => expect(store.getState().saveProblem).toBeNull(), { interval: 1 });
      const r = await readJson("Ormex/companies.json");
      expect(r.companies.map((c: { id: string; name: string }) => [c.id, c.name])).toEqual([["a", "A renamed"], [made.id, "Made while broken"]]);
      expect(r).toMatchObject({ mode: "windows", switcherKeepRunning: true });
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps both changes of two windows", async () => {
    const a = windowFiles();
    const b = windowFiles();
    const start = await a.selectStartupCompany();
    await b.selectStartupCompany();
    const made = await a.createCompany("From A");
    await b.renameCompany(start.activeId, "Renamed by B");
    await b.setWindowMode("windows", true);
    const r = await readJson("Ormex/companies.json");
    expect(r.companies.map((c: { name: string }) => c.name)).toEqual(["Renamed by B", "From A"]);
    expect(r.companies[1].id).toBe(made.id);
    expect(r).toMatchObject({ mode: "windows", switcherKeepRunning: true });
  });

  it("runs one window's changes one after another", async () => {
    const files = windowFiles();
    await files.selectStartupCompany();
    await Promise.all([files.createCompany("One"), files.createCompany("Two"), files.createCompany("Three")]);
    const r = await readJson("Ormex/companies.json");
    expect(r.companies.map((c: { name: string }) => c.name)).toEqual(["Default Company", "One", "Two", "Three"]);
  });

  it("sets the active company whether or not it is listed, and the mode with or without the flag", async () => {
    const files = windowFiles();
    await files.selectStartupCompany();
    await files.setActiveCompany("elsewhere");
    expect((await readJson("Ormex/companies.json")).activeId).toBe("elsewhere");
    await files.setWindowMode("windows", true);
    const r = await files.setWindowMode("switcher");
    expect(r).toMatchObject({ mode: "switcher", switcherKeepRunning: true });
  });
});

describe("deleteCompany", () => {
  it("never deletes the last company", async () => {
    const files = windowFiles();
    const r = await files.selectStartupCompany();
    const after = await files.deleteCompany(r.activeId);
    expect(after.companies).toHaveLength(1);
    expect(existsSync(kit.abs(`Ormex/companies/${r.activeId}`))).toBe(true);
  });

  it("makes the first remaining company active; a pending save does not bring the folder back", async () => {
    const { store } = kit.window();
    const files = companyFilesOf(store);
    await store.getState().init();
    const first = store.getState().companyId;
    const second = await files.createCompany("Second");
    store.getState().updateSettings({ companyName: "changed" }); // a save is now pending for the shown company
    await files.setActiveCompany(first);
    const r = await files.deleteCompany(first);
    expect(r.activeId).toBe(second.id);
    expect(r.companies.map((c) => c.id)).toEqual([second.id]);
    await files.flush();
    await new Promise((resolve) => setTimeout(resolve, 350));
    expect(existsSync(kit.abs(`Ormex/companies/${first}`))).toBe(false);
  });

  it("removes a folder only for a listed id", async () => {
    const files = windowFiles();
    await files.selectStartupCompany();
    await files.createCompany("Second");
    await put("Ormex/companies/stray/ormex-data.json", "{}");
    await files.deleteCompany("stray");
    await files.deleteCompany("..");
    expect(existsSync(kit.abs("Ormex/companies/stray/ormex-data.json"))).toBe(true);
    expect((await readJson("Ormex/companies.json")).companies).toHaveLength(2);
  });
});

describe("an unreadable registry", () => {
  const companyFile = (name: string) => JSON.stringify({ settings: { companyName: name } });

  it("is set aside and the list rebuilt from the company folders; the owner is told", async () => {
    await put("Ormex/companies.json", '{"companies": [ {"id": "a", trunc');
    await put("Ormex/companies/aaa/ormex-data.json", companyFile("Alpha Ltd"));
    await put("Ormex/companies/bbb/ormex-data.json", "not json");
    const files = windowFiles();
    const r = await files.selectStartupCompany();
    expect(r.companies.map((c) => [c.id, c.name])).toEqual([
      ["aaa", "Alpha Ltd"],
      ["bbb", "Recovered company bbb"],
    ]);
    const names = await readdir(kit.abs("Ormex"));
    const aside = names.find((n) => /^companies\.unreadable-.*\.json$/.test(n));
    expect(aside).toBeDefined();
    expect(await read(`Ormex/${aside}`)).toBe('{"companies": [ {"id": "a", trunc');
    expect((await readJson("Ormex/companies.json")).companies).toHaveLength(2);
    const told = kit.host.dialogCalls.filter((c) => c.kind === "message");
    expect(told).toHaveLength(1);
    expect(told[0].text).toContain("rebuilt the list");
  });

  it("with no company folders is set aside and replaced by Default Company", async () => {
    await put("Ormex/companies.json", "[1, 2");
    const r = await windowFiles().selectStartupCompany();
    expect(r.companies.map((c) => c.name)).toEqual(["Default Company"]);
    expect((await readdir(kit.abs("Ormex"))).some((n) => n.startsWith("companies.unreadable-"))).toBe(true);
  });

  it("is left untouched when it cannot be copied aside", async () => {
    await put("Ormex/companies.json", "{broken");
    const p = kit.platform;
    const noCopy: Platform = { ...p, fs: { ...p.fs, copyFile: () => Promise.reject(new Error("no space")) } };
    const files = windowFiles({ platform: noCopy });
    await files.selectStartupCompany();
    await files.createCompany("Lost?");
    expect(await read("Ormex/companies.json")).toBe("{broken");
    expect(kit.host.dialogCalls.some((c) => c.kind === "message" && c.text.includes("couldn't make a copy"))).toBe(true);
  });

  it("a window that knew the registry sets a damaged one aside and keeps its copy", async () => {
    const files = windowFiles();
    const first = await files.selectStartupCompany();
    await put("Ormex/companies.json", "{oops");
    await files.createCompany("Next");
    const r = await readJson("Ormex/companies.json");
    expect(r.companies.map((c: { id: string }) => c.id)[0]).toBe(first.activeId);
    expect(r.companies).toHaveLength(2);
    expect((await readdir(kit.abs("Ormex"))).filter((n) => n.startsWith("companies.unreadable-"))).toHaveLength(1);
  });
});

describe("the store's copy of the registry", () => {
  const entry = (id: string) => ({ id, name: id, createdAt: "t" });
  const registryOf = (...ids: string[]) => ({ companies: ids.map(entry), activeId: ids[0], mode: "switcher" as const, switcherKeepRunning: false });

  it("keeps the newest read when an older reply lands after it, and renames through the file", async () => {
    const { store } = kit.window();
    const files = companyFilesOf(store);
    const replies: Array<(r: ReturnType<typeof registryOf>) => void> = [];
    const load = vi.spyOn(files, "loadRegistry").mockImplementation(() => new Promise((resolve) => replies.push(resolve)));
    const first = store.getState().loadRegistry();
    const second = store.getState().loadRegistry();
    replies[1](registryOf("new"));
    await second;
    replies[0](registryOf("old"));
    await first;
    expect(store.getState().registry?.companies.map((c) => c.id)).toEqual(["new"]);

    load.mockRestore();
    await put("Ormex/companies.json", JSON.stringify(registryOf("aaaaaaaa-0000-4000-8000-000000000001")));
    await store.getState().renameCompany("aaaaaaaa-0000-4000-8000-000000000001", "Acme");
    expect(store.getState().registry?.companies[0].name).toBe("Acme");
    await store.getState().setWindowMode("windows");
    expect(store.getState().registry?.mode).toBe("windows");
  });
});
