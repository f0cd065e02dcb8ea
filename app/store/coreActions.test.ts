import { mkdir, readFile, writeFile } from "node:fs/promises";
import { dirname } from "node:path";

import { ifStillCompany, isStillCompany } from "./binding";
import { companyFilesOf, createCompanyStore } from "./companyStore";
import { newTask, type ApprovalRequest, type ConnectorRecord } from "./model";
import type { StoreApi } from "./storeTypes";
import { employee, kitPerTest, seed, type Kit, type RecordingHooks } from "./testing/storeKit";

let kit: Kit;
kitPerTest((k) => (kit = k));

const A = "aaaaaaaa-0000-4000-8000-000000000001";
const B = "bbbbbbbb-0000-4000-8000-000000000002";

async function put(relative: string, text: string) {
  await mkdir(dirname(kit.abs(relative)), { recursive: true });
  await writeFile(kit.abs(relative), text);
}
async function twoCompanies() {
  await put("Ormex/companies.json", JSON.stringify({ companies: [{ id: A, name: "A", createdAt: "t" }, { id: B, name: "B", createdAt: "t" }], activeId: A, mode: "switcher", switcherKeepRunning: false }));
}
const connector = (id: string, name: string) => ({ id, name }) as ConnectorRecord;

describe("init", () => {
  it("loads the active company, becomes ready, starts the bot and the timers once", async () => {
    await twoCompanies();
    await put(`Ormex/companies/${A}/ormex-data.json`, JSON.stringify({ settings: { companyName: "Alpha" } }));
    const { store, hooks } = kit.window();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    const resume = vi.fn();
    const due = vi.fn();
    store.setState({ resumeRateLimited: resume, runDueSchedules: due });
    await Promise.all([store.getState().init(), store.getState().init()]);
    const s = store.getState();
    expect(s).toMatchObject({ ready: true, companyId: A });
    expect(s.data.settings.companyName).toBe("Alpha");
    expect(hooks.syncTelegramBot).toHaveBeenCalledTimes(1);
    expect(hooks.onTelegramStatus).toHaveBeenCalledTimes(1);

    vi.advanceTimersByTime(2_999);
    expect(due).toHaveBeenCalledTimes(0);
    vi.advanceTimersByTime(1);
    expect(due).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(27_000);
    expect(due).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(270_000);
    expect(resume).toHaveBeenCalledTimes(1);
    expect(due).toHaveBeenCalledTimes(11);
  });

  it("stores the status texts of the Telegram bot", async () => {
    const { store, hooks } = kit.window();
    await store.getState().init();
    const listener = hooks.onTelegramStatus.mock.calls[0][1] as (s: string) => void;
    listener("✓ Connected");
    expect(store.getState().telegramStatus).toBe("✓ Connected");
  });

  it("shows the company named by the window address", async () => {
    await twoCompanies();
    const { store } = kit.window({ locationSearch: () => `?company=${B}` });
    await store.getState().init();
    expect(store.getState().companyId).toBe(B);
  });
});

describe("switchCompany", () => {
  async function started(): Promise<{ store: StoreApi; hooks: RecordingHooks }> {
    await twoCompanies();
    await put(`Ormex/companies/${B}/ormex-data.json`, JSON.stringify({ tasks: [{ ...newTask("in B"), number: 0 }] }));
    const w = kit.window();
    await w.store.getState().init();
    return w;
  }

  it("does nothing for the company already shown", async () => {
    const { store, hooks } = await started();
    store.setState({ busy: { x: true } });
    const before = store.getState();
    await before.switchCompany(A);
    expect(store.getState()).toBe(before);
    expect(hooks.cancelAgentTurn).not.toHaveBeenCalled();
  });

  it("stops the work of the shown company, then shows the new one with a fresh working state", async () => {
    const { store, hooks } = await started();
    const ann = employee("Ann");
    const approval: ApprovalRequest = { id: "ap1", kind: "terminal", employeeID: ann.id, taskID: null, title: "Run a terminal command", detail: "ls", createdAt: "" };
    store.setState({
      data: { ...store.getState().data, employees: [ann], connectors: [connector("c1", "Docs"), connector("c2", "Mail")] },
      busy: { [ann.id]: true, other: false },
      activeModel: { [ann.id]: "m" },
      workQueue: { [ann.id]: ["t"] },
      reviewQueue: { [ann.id]: ["t"] },
      unread: { [ann.id]: 3 },
      cancel: { [ann.id]: true },
      currentChat: ann.id,
      selectedTaskID: "t",
      selectedEmployeeID: ann.id,
      taskProjectFilter: "p",
      telegramStatus: "✓ Running",
    });
    // An approval waiting in the old company is answered "deny".
    const answer = store.getState().requestApproval({ kind: approval.kind, employeeID: ann.id, taskID: null, title: approval.title, detail: approval.detail });
    hooks.syncTelegramBot.mockClear();

    await store.getState().switchCompany(B);
    await expect(answer).resolves.toBe("deny");
    expect(hooks.cancelAgentTurn.mock.calls.map((c) => c[1])).toEqual([ann.id]);
    expect(hooks.disconnectConnector.mock.calls.map((c) => c[1])).toEqual(["c1", "c2"]);
    expect(hooks.syncTelegramBot).toHaveBeenCalledTimes(1);
    const s = store.getState();
    expect(s).toMatchObject({
      companyId: B,
      ready: true,
      telegramStatus: "✓ Running",
      busy: {},
      activeModel: {},
      workQueue: {},
      reviewQueue: {},
      unread: {},
      cancel: {},
      approvals: [],
      currentChat: null,
      selectedTaskID: null,
      selectedEmployeeID: null,
      taskProjectFilter: "all",
    });
    expect(s.data.tasks.map((t) => [t.title, t.number])).toEqual([["in B", 1]]);
    expect(companyFilesOf(store).currentCompanyId()).toBe(B);
    expect(JSON.parse(await readFile(kit.abs("Ormex/companies.json"), "utf8")).activeId).toBe(B);
  });

  it("keeps work begun for the old company away from the new one", async () => {
    const { store } = await started();
    const begunFor = store.getState().companyId;
    await store.getState().switchCompany(B);
    expect(isStillCompany(store, begunFor)).toBe(false);
    expect(ifStillCompany(store, begunFor, () => store.getState().log("message", null, "late line"))).toBeUndefined();
    expect(store.getState().data.activity).toEqual([]);
    expect(isStillCompany(store, B)).toBe(true);
  });

  it("loads an unlisted company as empty data and names it active", async () => {
    const { store } = await started();
    await store.getState().switchCompany("cccccccc-0000-4000-8000-000000000003");
    expect(store.getState().data.tasks).toEqual([]);
    expect(JSON.parse(await readFile(kit.abs("Ormex/companies.json"), "utf8")).activeId).toBe("cccccccc-0000-4000-8000-000000000003");
  });
});

describe("settings, busy flags and small actions", () => {
  let store: StoreApi;
  let hooks: RecordingHooks;
  beforeEach(() => {
    ({ store, hooks } = kit.window());
    seed(store, {});
  });

  it.each([
    [{ telegramMuted: true }, 0],
    [{ telegramBotToken: "" }, 1],
    [{ telegramEnabled: false }, 1],
    [{ theme: "dark" as const }, 0],
  ])("updateSettings(%j) syncs the bot %i times", (partial, times) => {
    store.getState().updateSettings(partial);
    expect(store.getState().data.settings).toMatchObject(partial);
    expect(hooks.syncTelegramBot).toHaveBeenCalledTimes(times);
  });

  it("keeps the model label while busy, clears it when idle, and asks the host to keep awake while anyone works", async () => {
    const s = () => store.getState();
    s().setBusy("a", true, "claude-sonnet-5");
    s().setBusy("a", true);
    expect(s().activeModel.a).toBe("claude-sonnet-5");
    s().setBusy("b", true, "gpt-5");
    s().setBusy("a", false, "ignored");
    expect(s().activeModel.a).toBe("");
    s().setBusy("b", false);
    await vi.waitFor(() => expect(kit.host.keepAwakeCalls).toEqual([true, true, true, true, false]));
    expect(kit.host.keepAwake).toBe(false);
  });

  it("counts blocked and review tasks, subtasks included", () => {
    seed(store, {
      tasks: [
        { ...newTask("a"), status: "blocked" },
        { ...newTask("b"), status: "review", parentTaskID: "x" },
        { ...newTask("c"), status: "inProgress" },
        { ...newTask("d"), status: "blocked", parentTaskID: "x" },
      ],
    });
    expect(store.getState().inboxCount()).toBe(3);
  });

  it("sets selections and cancel flags without touching anything else", () => {
    const listener = vi.fn();
    store.subscribe(listener);
    const data = store.getState().data;
    store.getState().setSelectedTask("t1");
    store.getState().setSelectedTask("t1");
    store.getState().setSelectedEmployee("e1");
    store.getState().setTaskProjectFilter("none");
    store.getState().setCancel("e1", true);
    expect(store.getState()).toMatchObject({ selectedTaskID: "t1", selectedEmployeeID: "e1", taskProjectFilter: "none", cancel: { e1: true } });
    expect(store.getState().data).toBe(data);
    expect(listener).toHaveBeenCalledTimes(4);
  });

  it("requestCancelWork denies the employee's approvals before stopping its turn", async () => {
    const pendingAtCancel: number[] = [];
    const denied = store.getState().requestApproval({ kind: "terminal", employeeID: "e1", taskID: null, title: "Run a terminal command", detail: "rm -rf /tmp/x" });
    hooks.cancelAgentTurn.mockImplementation(() => void pendingAtCancel.push(store.getState().approvals.length));
    store.getState().requestCancelWork("e1");
    await expect(denied).resolves.toBe("deny");
    expect(pendingAtCancel).toEqual([0]);
  });

  it("logs connector changes and disconnects a removed connector", () => {
    const s = () => store.getState();
    s().addConnector(connector("c1", "Docs"));
    s().updateConnector({ ...connector("c1", "Docs v2") });
    s().removeConnector("c1");
    s().removeConnector("missing");
    expect(s().data.connectors).toEqual([]);
    expect(s().data.activity.map((a) => [a.kind, a.employeeID, a.text])).toEqual([
      ["message", null, "Removed the Docs v2 connector"],
      ["message", null, "Added the Docs connector"],
    ]);
    expect(hooks.disconnectConnector.mock.calls.map((c) => c[1])).toEqual(["c1", "missing"]);
  });

  it("keeps the newest 500 activity lines, newest first", () => {
    for (let i = 1; i <= 501; i++) store.getState().log("tool", null, `line ${i}`);
    const activity = store.getState().data.activity;
    expect(activity).toHaveLength(500);
    expect(activity[0].text).toBe("line 501");
    expect(activity[499].text).toBe("line 2");
    store.getState().clearActivity();
    expect(store.getState().data.activity).toEqual([]);
  });
});

describe("the hook seam", () => {
  it("calls the hooks the store was made with, the calling store first", async () => {
    const runTask = vi.fn(async () => undefined);
    const store = createCompanyStore({ platform: kit.platform, hooks: { runTask } });
    seed(store, { employees: [employee("Ann")], tasks: [{ ...newTask("t"), id: "t", number: 1, assigneeID: "emp-ann" }] });
    store.getState().startWorkIfPossible("t");
    expect(runTask).toHaveBeenCalledWith(store, "t", "emp-ann");
  });

  it("keeps a failing hook out of the action that called it", () => {
    const { store } = kit.window({
      hooks: { ...kit.window().hooks, notifyAll: () => Promise.reject(new Error("offline")), regenerateProjectReadme: () => { throw new Error("boom"); } },
    });
    seed(store, { projects: [{ id: "p", name: "P", goal: "", code: "P", paused: false, readme: "", createdAt: "" }], tasks: [{ ...newTask("t"), id: "t", number: 1, projectID: "p" }] });
    expect(() => store.getState().changeTaskStatus("t", "done", "Ann")).not.toThrow();
    expect(store.getState().data.tasks[0].status).toBe("done");
  });
});
