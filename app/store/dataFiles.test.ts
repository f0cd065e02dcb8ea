import { existsSync } from "node:fs";
import { readdir } from "node:fs/promises";

import type { FsService, JsonElementVisitor, JsonWriteOptions, KeyedPiece, Platform } from "../platform/types";
import { companyFilesOf } from "./companyStore";
import { BLOCK_RECORDS } from "./jsonPieces";
import { isRecord } from "./paths";
import { defaultSettings, newSchedule, newTask, type CompanyData, type ConnectorRecord } from "./model";
import { COMPANY, OTHER, dataFileHelpers, dataPath, fakeTimers } from "./testing/storeKit";
import type { CompanyStoreState } from "./storeTypes";
import { employee, kitPerTest, type Kit } from "./testing/storeKit";

let kit: Kit;
kitPerTest((k) => (kit = k));

const { put, read, readJson, registryOf, startedWindow } = dataFileHelpers(() => kit);

/** Each list directly inside the value, with its member's name. */
function eachList(value: Record<string, unknown>, use: (member: string, list: unknown[]) => void): void {
  for (const [member, list] of Object.entries(value)) if (Array.isArray(list)) use(member, list);
}

/** A platform that records the file writes it passes on. */
function countingWrites(p: Platform, writes: string[]): Platform {
  return {
    ...p,
    fs: {
      ...p.fs,
      writeTextFile: (to, text, o) => (writes.push(to), p.fs.writeTextFile(to, text, o)),
      writeJsonFile: (to, compact, o) => (writes.push(to), p.fs.writeJsonFile(to, compact, o)),
    },
  };
}

describe("the debounced save", () => {
  it("writes five changes within 300 ms once, 300 ms after the last", async () => {
    await registryOf(COMPANY);
    const writes: string[] = [];
    const store = await startedWindow({ platform: countingWrites(kit.platform, writes) });
    writes.length = 0;
    fakeTimers();
    for (let i = 1; i <= 5; i++) {
      store.getState().updateSettings({ companyName: `name ${i}` });
      vi.advanceTimersByTime(50);
    }
    vi.advanceTimersByTime(249);
    expect(writes).toEqual([]);
    vi.advanceTimersByTime(1);
    await companyFilesOf(store).flush();
    expect(writes).toEqual([dataPath()]);
    expect((await readJson(dataPath())).settings.companyName).toBe("name 5");
  });

  it("writes the pending save of another company first", async () => {
    await registryOf(COMPANY, OTHER);
    const writes: string[] = [];
    const store = await startedWindow({ platform: countingWrites(kit.platform, writes) });
    const files = companyFilesOf(store);
    fakeTimers();
    files.scheduleSave(COMPANY, { ...store.getState().data, marker: "A" });
    files.scheduleSave(OTHER, { ...store.getState().data, marker: "B" });
    await vi.waitFor(() => expect(writes).toEqual([dataPath(COMPANY)]));
    vi.advanceTimersByTime(300);
    await files.flush();
    expect(writes).toEqual([dataPath(COMPANY), dataPath(OTHER)]);
    expect((await readJson(dataPath(COMPANY))).marker).toBe("A");
    expect((await readJson(dataPath(OTHER))).marker).toBe("B");
  });

  it("lands a change made 100 ms before a switch in the old company's file only", async () => {
    await registryOf(COMPANY, OTHER);
    const store = await startedWindow();
    fakeTimers();
    store.getState().addTask(newTask("made in A"), "You", false);
    vi.advanceTimersByTime(100);
    await store.getState().switchCompany(OTHER);
    expect(store.getState().companyId).toBe(OTHER);
    expect(store.getState().data.tasks).toEqual([]);
    expect((await readJson(dataPath(COMPANY))).tasks.map((t: { title: string }) => t.title)).toEqual(["made in A"]);
    vi.advanceTimersByTime(1000);
    await companyFilesOf(store).flush();
    expect(existsSync(kit.abs(dataPath(OTHER)))).toBe(false);
    store.getState().addTask(newTask("made in B"), "You", false);
    vi.advanceTimersByTime(300);
    await companyFilesOf(store).flush();
    expect((await readJson(dataPath(OTHER))).tasks.map((t: { title: string }) => t.title)).toEqual(["made in B"]);
    expect((await readJson(dataPath(COMPANY))).tasks.map((t: { title: string }) => t.title)).toEqual(["made in A"]);
  });

  it("puts no save off for longer than 2 s while changes keep coming", async () => {
    await registryOf(COMPANY);
    const store = await startedWindow();
    fakeTimers();
    const files = companyFilesOf(store);
    const landed: string[] = [];
    for (let i = 1; i <= 45; i++) {
      store.getState().updateSettings({ companyName: `change ${i}` });
      vi.advanceTimersByTime(100);
      // The timer handed the save to the writer: see what it wrote.
      if (!files.hasPendingSave()) {
        await files.flush();
        landed.push((await readJson(dataPath())).settings.companyName);
      }
    }
    // A change every 100 ms for 4.5 s: the debounce alone would not have written once.
    expect(landed).toEqual(["change 20", "change 40"]);
    vi.advanceTimersByTime(300);
    await files.flush();
    expect((await readJson(dataPath())).settings.companyName).toBe("change 45");
  });

  it("writes a save still pending when the window closes", async () => {
    await registryOf(COMPANY);
    const handlers = new Map<string, () => void>();
    vi.stubGlobal("addEventListener", (type: string, fn: () => void) => handlers.set(type, fn));
    const store = await startedWindow();
    fakeTimers();
    store.getState().updateSettings({ companyName: "last words" });
    handlers.get("pagehide")!();
    expect(companyFilesOf(store).hasPendingSave()).toBe(false);
    vi.useRealTimers();
    await vi.waitFor(async () => expect((await readJson(dataPath())).settings.companyName).toBe("last words"));
  });
});

/** A JSON write as notingBlocks saw it: its options, the runs it keyed and those it sent as keys alone. */
type NotedWrite = { opts?: JsonWriteOptions; keyed: number; reused: number };

/** A platform that notes, for each data file write it passes on, its options and which blocks it took from the write before. */
function notingBlocks(p: Platform, writes: NotedWrite[]): Platform {
  return {
    ...p,
    fs: {
      ...p.fs,
      async writeJsonFile(to, compact, o) {
        const pieces: (string | KeyedPiece)[] = [];
        for await (const piece of typeof compact === "string" ? [compact] : compact) pieces.push(piece);
        const keyed = pieces.filter((x) => typeof x !== "string");
        writes.push({ opts: o, keyed: new Set(keyed.map((x) => x.key)).size, reused: keyed.filter((x) => x.text === undefined).length });
        return p.fs.writeJsonFile(to, pieces, o);
      },
    },
  };
}

describe("a save built on the one before", () => {
  const titles = async () => (await readJson(dataPath())).tasks.map((t: { title: string }) => t.title);
  async function withTasks(count: number) {
    await registryOf(COMPANY);
    await put(dataPath(), JSON.stringify({ tasks: Array.from({ length: count }, (_, i) => ({ ...newTask(`t${i}`), number: i + 1 })) }));
    const writes: NotedWrite[] = [];
    const store = await startedWindow({ platform: notingBlocks(kit.platform, writes) });
    return { store, writes };
  }

  it("sends only the blocks of records that changed, and the file holds every change", async () => {
    const { store, writes } = await withTasks(3 * BLOCK_RECORDS);
    const files = companyFilesOf(store);
    store.getState().updateSettings({ companyName: "first" });
    await files.flush();
    const id = store.getState().data.tasks[BLOCK_RECORDS + 1].id;
    store.getState().updateTask({ ...store.getState().data.tasks[BLOCK_RECORDS + 1], title: "changed" });
    await files.flush();
    // The first built on the file as read, the second on the first.
    expect(writes.map((w) => w.reused)).toEqual([3, 2]);
    expect(writes[0].opts?.builtOn).toBeDefined();
    expect(writes[1].opts?.builtOn).toBe(writes[0].opts?.id);
    expect((await readJson(dataPath())).settings.companyName).toBe("first");
    expect((await titles())[BLOCK_RECORDS + 1]).toBe("changed");
    expect((await readJson(dataPath())).tasks.find((t: { id: string }) => t.id === id).title).toBe("changed");
  });

  it("writes everything again when the file was replaced since the last write", async () => {
    const { store, writes } = await withTasks(2 * BLOCK_RECORDS);
    const files = companyFilesOf(store);
    store.getState().updateSettings({ companyName: "first" });
    await files.flush();
    const before = await read(dataPath());
    await put(dataPath(), before.replace('"first"', '"other"'));
    store.getState().addTask(newTask("added"), "You", false);
    await files.flush();
    // The write built on the last one was refused, and the whole text went again.
    expect(writes.map((w) => [w.reused, w.opts?.builtOn !== undefined])).toEqual([[2, true], [2, true], [0, false]]);
    expect((await titles()).at(-1)).toBe("added");
    expect((await readJson(dataPath())).settings.companyName).toBe("first");
  });

  it.each<[string, (s: CompanyStoreState, taskId: string, employeeId: string) => void]>([
    ["a comment", (s, t) => s.addComment(t, "You", "a note")],
    ["a status change", (s, t) => s.changeTaskStatus(t, "review", "You", null)],
    ["a history line", (s, t) => s.recordChange(t, "You", "Edited task")],
    ["an attachment", (s, t) => s.attachFile(t, "a.txt", "/tmp/a.txt", "You", true)],
    ["an edit", (s, t) => s.updateTask({ ...s.data.tasks.find((x) => x.id === t)!, title: "edited" })],
    ["a task deleted", (s, t) => s.deleteTask(t)],
    ["a task added", (s) => s.addTask(newTask("added"), "You", false)],
    ["an activity line", (s, _, e) => s.log("task", e, "did something")],
    ["a chat message", (s, _, e) => s.appendMessage(e, { id: "m1", role: "user", text: "hello", date: "2026-01-01" })],
    ["a memory", (s, _, e) => s.addMemory(e, "remember this")],
    ["a skill", (s, _, e) => void s.upsertSkill(e, "Skill", "what it does", "how")],
    ["spend recorded", (s, _, e) => s.recordSpend(e, 0.5, 1000)],
  ])("writes every change of the store in full, whichever blocks it takes from the write before: %s", async (_, change) => {
    const { store, writes } = await withTasks(2 * BLOCK_RECORDS);
    const files = companyFilesOf(store);
    store.getState().addEmployee(employee("Ada"));
    await files.flush();
    const taskId = store.getState().data.tasks[BLOCK_RECORDS + 5].id;
    change(store.getState(), taskId, employee("Ada").id);
    await files.flush();
    expect(writes.at(-1)?.opts?.builtOn).toBeDefined();
    // Each member as the store holds it now (secrets are sealed in the file, and none are set here).
    const onDisk = await readJson(dataPath());
    const held = JSON.parse(JSON.stringify(store.getState().data));
    for (const member of ["tasks", "activity", "conversations", "employees", "projects"]) expect(onDisk[member]).toEqual(held[member]);
  });

  it("builds on the file as read again, not on the write before, after a company was loaded again", async () => {
    await registryOf(COMPANY, OTHER);
    const { store, writes } = await withTasks(BLOCK_RECORDS);
    store.getState().updateSettings({ companyName: "first" });
    await companyFilesOf(store).flush();
    await store.getState().switchCompany(OTHER);
    await store.getState().switchCompany(COMPANY);
    store.getState().updateSettings({ companyName: "second" });
    await companyFilesOf(store).flush();
    const ofCompany = writes.filter((w) => w.keyed > 0);
    expect(ofCompany.at(-1)?.opts?.builtOn).toBeDefined();
    expect(ofCompany.at(-1)?.opts?.builtOn).not.toBe(ofCompany[0].opts?.id);
    expect((await readJson(dataPath())).settings.companyName).toBe("second");
  });

  it("sends only what the first save after a load changed, repaired or numbered, and the file holds all of it", async () => {
    await registryOf(COMPANY);
    const tasks: Record<string, unknown>[] = Array.from({ length: 4 * BLOCK_RECORDS }, (_, i) => ({ ...newTask(`t${i}`), number: i + 1 }));
    delete tasks[BLOCK_RECORDS + 3].comments; // repaired as it is read
    delete tasks[2 * BLOCK_RECORDS + 7].number; // numbered once loaded
    await put(dataPath(), JSON.stringify({ tasks }));
    const writes: NotedWrite[] = [];
    const store = await startedWindow({ platform: notingBlocks(kit.platform, writes) });
    store.getState().updateTask({ ...store.getState().data.tasks[5], title: "changed" });
    await companyFilesOf(store).flush();
    expect(writes.map((w) => [w.keyed, w.reused])).toEqual([[4, 1]]);
    expect((await readJson(dataPath())).tasks).toEqual(JSON.parse(JSON.stringify(store.getState().data.tasks)));
    expect(store.getState().data.tasks[2 * BLOCK_RECORDS + 7].number).toBe(4 * BLOCK_RECORDS + 1);
  });
});

describe("loading", () => {
  it("gives a file without settings all 24 defaults", async () => {
    await registryOf(COMPANY);
    await put(dataPath(), JSON.stringify({ tasks: [] }));
    const store = await startedWindow();
    expect(store.getState().data.settings).toEqual(defaultSettings());
  });

  it("lays stored settings over the defaults", async () => {
    await registryOf(COMPANY);
    await put(dataPath(), JSON.stringify({ settings: { telegramEnabled: true } }));
    const store = await startedWindow();
    expect(store.getState().data.settings).toEqual({ ...defaultSettings(), telegramEnabled: true });
  });

  it("carries unknown keys through a load and a save", async () => {
    await registryOf(COMPANY);
    await put(dataPath(), JSON.stringify({ futureList: [1, 2], settings: { futureSetting: { on: true } }, tasks: [{ ...newTask("t"), number: 1, futureField: "kept" }] }));
    const store = await startedWindow();
    store.getState().updateSettings({ theme: "dark" });
    await companyFilesOf(store).flush();
    const saved = await readJson(dataPath());
    expect(saved.futureList).toEqual([1, 2]);
    expect(saved.settings.futureSetting).toEqual({ on: true });
    expect(saved.settings.theme).toBe("dark");
    expect(saved.tasks[0].futureField).toBe("kept");
    expect(await read(dataPath())).toBe(JSON.stringify(saved, null, 2));
  });

  it("numbers tasks that lack numbers after the highest one, in stored order, and the next save writes them", async () => {
    await registryOf(COMPANY);
    const t = (title: string, number?: number) => {
      const task: Record<string, unknown> = { ...newTask(title), number };
      delete task.comments;
      return task;
    };
    await put(dataPath(), JSON.stringify({ tasks: [t("a"), t("b", 5), t("c", 0), t("d")], projects: [{ id: "p", name: "P", code: "P" }] }));
    const store = await startedWindow();
    const { tasks, projects } = store.getState().data;
    expect(tasks.map((x) => x.number)).toEqual([6, 5, 7, 8]);
    expect(tasks[0].comments).toEqual([]);
    expect(projects[0].readme).toBe("");
    store.getState().persist();
    await companyFilesOf(store).flush();
    expect((await readJson(dataPath())).tasks.map((x: { number: number }) => x.number)).toEqual([6, 5, 7, 8]);
  });

  it("makes members of the wrong type safe, keeps the original aside, and still becomes ready", async () => {
    await registryOf(COMPANY);
    const original = JSON.stringify({ tasks: [{ ...newTask("ok"), number: 1, comments: "oops" }, 7], conversations: { e1: null, e2: "x" }, employees: null });
    await put(dataPath(), original);
    const store = await startedWindow();
    const { data, ready } = store.getState();
    expect(ready).toBe(true);
    expect(data.tasks.map((t) => t.title)).toEqual(["ok"]);
    expect(data.tasks[0].comments).toEqual([]);
    expect(data.employees).toEqual([]);
    expect(data.conversations).toEqual({ e2: [] });
    const aside = (await readdir(kit.abs(`Ormex/companies/${COMPANY}`))).find((n) => n.includes(".unreadable-"));
    expect(await read(`Ormex/companies/${COMPANY}/${aside}`)).toBe(original);
    expect(kit.host.dialogCalls.filter((c) => c.kind === "message")).toHaveLength(1);
  });

  // Text written raw: JSON.parse makes {"toString":0} a record whose text form throws.
  const hourly = (everyHours: unknown, title = "Sync") => ({ ...newSchedule(title), kind: "hourly", everyHours });
  it.each<[string, Record<string, unknown>, string, (d: CompanyData) => unknown, unknown]>([
    ["an employee name without a text form", { employees: [{ ...employee("Ann"), id: "e1", name: { toString: 0 } }, employee("Bo")] }, "employee e1 name", (d) => d.employees.map((e) => e.name), ["Bo"]],
    ["a task number without a text form", { tasks: [{ ...newTask("kept"), number: { toString: 0 }, comments: 5 }] }, "task a record comments", (d) => d.tasks.map((t) => [t.title, t.number]), [["kept", 1]]],
    [
      "a comment's and a history line's fields without a text form",
      {
        tasks: [
          {
            ...newTask("kept"),
            number: 4,
            comments: [{ author: "a", text: "fine", date: "" }, { author: "a", text: { toString: 0 }, date: "" }],
            history: [{ author: "a", change: "x", date: 5 }],
          },
        ],
      },
      "task 4 comment 2 text, task 4 history line 1 date",
      (d) => [d.tasks[0].comments.map((c) => c.text), d.tasks[0].history[0].date],
      [["fine", ""], ""],
    ],
    [
      "an hourly recurring task above 48 hours",
      { schedules: [hourly(49, "Too slow"), hourly(48)] },
      "recurring task “Too slow”: The interval of a recurring task must be a whole number of hours from 1 to 48.",
      (d) => d.schedules.map((x) => x.title),
      ["Sync"],
    ],
    ["a recurring task kind without a text form", { schedules: [{ ...hourly(4, "Odd"), kind: { toString: 0 } }, hourly(4)] }, "“a record” is not a kind", (d) => d.schedules.map((x) => x.title), ["Sync"]],
  ])("%s: the record is dropped, the file kept aside and the owner told", async (_name, stored, told, shown, expected) => {
    await registryOf(COMPANY);
    const original = JSON.stringify(stored);
    await put(dataPath(), original);
    const store = await startedWindow();
    expect(store.getState().ready).toBe(true);
    expect(shown(store.getState().data)).toEqual(expected);
    const aside = (await readdir(kit.abs(`Ormex/companies/${COMPANY}`))).find((n) => n.includes(".unreadable-"));
    expect(await read(`Ormex/companies/${COMPANY}/${aside}`)).toBe(original);
    const messages = kit.host.dialogCalls.filter((c) => c.kind === "message");
    expect(messages).toHaveLength(1);
    expect(messages[0].text).toContain(told);
  });

  // The file service may show the checks some of the lists' elements as they
  // are read, all of them, or lists the value does not hold in the end (when a
  // file is parsed again): the outcome is the same.
  const showing: [string, (value: Record<string, unknown>, show: JsonElementVisitor) => void][] = [
    ["every element of every list", (value, show) => eachList(value, (member, list) => list.forEach((e) => show(member, e, list)))],
    ["nothing", () => undefined],
    ["the first element of each list only", (value, show) => eachList(value, (member, list) => list.slice(0, 1).forEach((e) => show(member, e, list)))],
    ["copies of the lists, parsed apart", (value, show) => eachList(structuredClone(value), (member, list) => list.forEach((e) => show(member, e, list)))],
  ];
  it.each(showing)("repairs and refuses the same whatever the reading showed of the lists: %s", async (_name, show) => {
    const damaged = { tasks: [7, { ...newTask("kept"), number: 4, comments: [{ author: "a", text: { toString: 0 }, date: "" }] }], activity: [{ text: 5, date: "" }] };
    const unsavable = { tasks: [{ ...newTask("t"), number: 1 }], activity: [{ text: "ok", date: "" }, { text: "x", date: "", spend: [Infinity] }] };
    for (const [stored, told] of [
      [damaged, "task 4 comment 1 text"],
      [unsavable, "a number too large"],
    ] as const) {
      kit.host.dialogCalls.length = 0;
      await registryOf(COMPANY);
      // JSON.stringify writes Infinity as null; the file holds the number that reads as Infinity.
      await put(dataPath(), JSON.stringify(stored).replace('"spend":[null]', '"spend":[1e400]'));
      const p = kit.platform;
      const readJsonFile: FsService["readJsonFile"] = async (path, opts, eachElement) => {
        const value = await p.fs.readJsonFile(path, opts);
        if (eachElement && isRecord(value)) show(value, eachElement);
        return value;
      };
      const store = await startedWindow({ platform: { ...p, fs: { ...p.fs, readJsonFile } } });
      const messages = kit.host.dialogCalls.filter((c) => c.kind === "message");
      expect(messages.map((m) => m.text).join(), told).toContain(told);
      if (stored === damaged) expect(store.getState().data.tasks.map((t) => [t.number, t.comments[0].text])).toEqual([[4, ""]]);
      else expect(store.getState().data.tasks).toEqual([]);
    }
  });

  it("takes null members quietly", async () => {
    await registryOf(COMPANY);
    await put(dataPath(), JSON.stringify({ tasks: null, settings: null, conversations: null }));
    const store = await startedWindow();
    expect(store.getState().data.tasks).toEqual([]);
    expect(store.getState().data.settings).toEqual(defaultSettings());
    expect(kit.host.dialogCalls).toEqual([]);
  });
});

describe("an unreadable data file", () => {
  it.each([["{not json"], ['"just a string"'], ["[]"]])("%j is copied aside before the company starts empty; the owner is told", async (text) => {
    await registryOf(COMPANY);
    await put(dataPath(), text);
    const store = await startedWindow();
    expect(store.getState().ready).toBe(true);
    expect(store.getState().data.tasks).toEqual([]);
    const names = await readdir(kit.abs(`Ormex/companies/${COMPANY}`));
    const aside = names.find((n) => /^ormex-data\.unreadable-.*\.json$/.test(n));
    expect(aside).toBeDefined();
    expect(await read(`Ormex/companies/${COMPANY}/${aside}`)).toBe(text);
    const told = kit.host.dialogCalls.filter((c) => c.kind === "message");
    expect(told).toHaveLength(1);
    expect(told[0].text).toContain(aside);
    // Work goes on; the copy stays as it was.
    store.getState().addTask(newTask("fresh start"), "You", false);
    await companyFilesOf(store).flush();
    expect((await readJson(dataPath())).tasks).toHaveLength(1);
    expect(await read(`Ormex/companies/${COMPANY}/${aside}`)).toBe(text);
  });

  const deep = (levels: number) => `{"tasks":[],"extra":${"[".repeat(levels)}${"]".repeat(levels)}}`;
  it.each([
    ["a value 100,000 levels deep", deep(100_000), "nested more than 1,000 levels deep"],
    ["a value one level deeper than allowed", deep(1_000), "nested more than 1,000 levels deep"],
    ["a number too large for a double", '{"tasks":[],"settings":{"maxReviewRounds":1e400}}', "a number too large"],
    ["a number too large below zero, deep in a task", `{"tasks":[{"id":"t","title":"T","spend":[-1e400]}]}`, "a number too large"],
  ])("%s cannot be saved back as it was: the file is set aside, the company starts empty, the owner is told", async (_name, text, told) => {
    await registryOf(COMPANY);
    await put(dataPath(), text);
    const store = await startedWindow();
    expect(store.getState().ready).toBe(true);
    expect(store.getState().data.tasks).toEqual([]);
    const aside = (await readdir(kit.abs(`Ormex/companies/${COMPANY}`))).find((n) => n.includes(".unreadable-"));
    expect(await read(`Ormex/companies/${COMPANY}/${aside}`)).toBe(text);
    const messages = kit.host.dialogCalls.filter((c) => c.kind === "message");
    expect(messages).toHaveLength(1);
    expect(messages[0].text).toContain(told);
    expect(messages[0].text).toContain(aside);
    // Saves work again, and the copy stays as it was.
    store.getState().addTask(newTask("fresh start"), "You", false);
    await companyFilesOf(store).flush();
    expect((await readJson(dataPath())).tasks).toHaveLength(1);
    expect(store.getState().saveProblem).toBeNull();
  });

  it("takes data nested as deep as it allows and saves it back unchanged", async () => {
    await registryOf(COMPANY);
    // The file's record is the first level: its member may hold 999 more.
    await put(dataPath(), deep(999));
    const store = await startedWindow();
    store.getState().persist();
    await companyFilesOf(store).flush();
    expect(JSON.stringify((await readJson(dataPath())).extra)).toBe(JSON.stringify(JSON.parse(deep(999)).extra));
    expect(kit.host.dialogCalls).toEqual([]);
  });

  it("keeps the company read-only when it cannot be copied aside", async () => {
    await registryOf(COMPANY);
    await put(dataPath(), "{not json");
    const p = kit.platform;
    const store = await startedWindow({ platform: { ...p, fs: { ...p.fs, copyFile: () => Promise.reject(new Error("no space")) } } });
    store.getState().addTask(newTask("not saved"), "You", false);
    await companyFilesOf(store).flush();
    expect(await read(dataPath())).toBe("{not json");
    expect(kit.host.dialogCalls.some((c) => c.kind === "message" && c.text.includes("nothing will be saved"))).toBe(true);
  });
});

describe("secrets at rest", () => {
  const clear = {
    anthropicKey: "sk-ant-clear-1111",
    openaiKey: "sk-openai-clear-2222",
    geminiKey: "gem-clear-3333",
    xaiKey: "xai-clear-4444",
    openrouterKey: "or-clear-5555",
    ollamaCloudKey: "oc-clear-6666",
    telegramBotToken: "123:tg-clear-7777",
    serviceCredentials: "GITHUB_TOKEN=gh-clear-8888",
  };
  const connector = {
    id: "conn-1",
    name: "Docs",
    oauthClientSecret: "client-secret-clear-9999",
    headers: { Authorization: "Bearer header-clear-dddd" },
    env: { API_KEY: "env-clear-eeee" },
    auth: { clientID: "cid", clientSecret: "auth-secret-clear-aaaa", accessToken: "access-clear-bbbb", refreshToken: "refresh-clear-cccc", tokenAuthMethod: "none" },
  } as unknown as ConnectorRecord;
  const clearValues = [...Object.values(clear), "client-secret-clear-9999", "auth-secret-clear-aaaa", "access-clear-bbbb", "refresh-clear-cccc", "header-clear-dddd", "env-clear-eeee"];

  it("keeps every secret out of the file and gives it back on loading", async () => {
    await registryOf(COMPANY);
    const store = await startedWindow();
    store.getState().updateSettings(clear);
    store.getState().addConnector(connector);
    await companyFilesOf(store).flush();
    const text = await read(dataPath());
    for (const v of clearValues) expect(text).not.toContain(v);
    expect(text).toContain("ormex-secret:v1:");
    expect(text).toContain('"clientID": "cid"');
    // In memory the store still holds the clear values.
    expect(store.getState().data.settings.anthropicKey).toBe(clear.anthropicKey);

    const again = await startedWindow();
    expect(again.getState().data.settings).toMatchObject(clear);
    expect(again.getState().data.connectors[0]).toMatchObject({
      oauthClientSecret: "client-secret-clear-9999",
      headers: { Authorization: "Bearer header-clear-dddd" },
      env: { API_KEY: "env-clear-eeee" },
      auth: { accessToken: "access-clear-bbbb", refreshToken: "refresh-clear-cccc", clientSecret: "auth-secret-clear-aaaa" },
    });
    // The names stay readable; only the values are protected.
    expect(text).toContain('"Authorization": "ormex-secret:v1:');
    expect(text).toContain('"API_KEY": "ormex-secret:v1:');
  });

  it("reads a connector's clear header and environment values of an older file and protects them at the next save", async () => {
    await registryOf(COMPANY);
    const older = { id: "c-old", name: "Old", headers: { "X-Api-Key": "old-header-clear" }, env: { TOKEN: "old-env-clear" } };
    await put(dataPath(), JSON.stringify({ connectors: [older] }));
    const store = await startedWindow();
    expect(store.getState().data.connectors[0]).toMatchObject({ headers: older.headers, env: older.env });
    store.getState().persist();
    await companyFilesOf(store).flush();
    const text = await read(dataPath());
    for (const v of ["old-header-clear", "old-env-clear"]) expect(text).not.toContain(v);
    expect((await startedWindow()).getState().data.connectors[0]).toMatchObject({ headers: older.headers, env: older.env });
  });

  it("reads clear values of an older file and protects them at the next save", async () => {
    await registryOf(COMPANY);
    await put(dataPath(), JSON.stringify({ settings: { anthropicKey: "sk-old-clear-value" } }));
    const store = await startedWindow();
    expect(store.getState().data.settings.anthropicKey).toBe("sk-old-clear-value");
    store.getState().persist();
    await companyFilesOf(store).flush();
    expect(await read(dataPath())).not.toContain("sk-old-clear-value");
  });

  it("keeps a protected value it cannot reveal until the owner enters a new one", async () => {
    await registryOf(COMPANY);
    const damaged = "ormex-secret:v1:" + Buffer.from("x".repeat(40)).toString("base64");
    await put(dataPath(), JSON.stringify({ settings: { openaiKey: damaged, xaiKey: damaged } }));
    const store = await startedWindow();
    expect(store.getState().data.settings.openaiKey).toBe("");
    expect(kit.host.dialogCalls.some((c) => c.kind === "message" && c.text.includes("couldn't be unlocked"))).toBe(true);
    store.getState().updateSettings({ xaiKey: "xai-new-value" });
    await companyFilesOf(store).flush();
    const saved = await readJson(dataPath());
    expect(saved.settings.openaiKey).toBe(damaged);
    expect(saved.settings.xaiKey).not.toBe(damaged);
    expect(saved.settings.xaiKey).toMatch(/^ormex-secret:v1:/);
  });

  it("reuses the protected text of an unchanged secret", async () => {
    await registryOf(COMPANY);
    const store = await startedWindow();
    store.getState().updateSettings({ anthropicKey: "sk-same" });
    await companyFilesOf(store).flush();
    const first = (await readJson(dataPath())).settings.anthropicKey;
    store.getState().updateSettings({ theme: "dark" });
    await companyFilesOf(store).flush();
    expect((await readJson(dataPath())).settings.anthropicKey).toBe(first);
  });

  it("writes nothing when a secret cannot be protected", async () => {
    await registryOf(COMPANY);
    const p = kit.platform;
    const store = await startedWindow({ platform: { ...p, secrets: { ...p.secrets, protect: () => Promise.reject(new Error("no keyring")) } } });
    fakeTimers();
    store.getState().updateSettings({ anthropicKey: "sk-would-leak" });
    await companyFilesOf(store).flush();
    expect(existsSync(kit.abs(dataPath()))).toBe(false);
    expect(console.error).toHaveBeenCalledWith("saveNow failed", expect.any(Error));
  });
});
