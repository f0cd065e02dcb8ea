// The store's core actions: selections, cancel flags, start-up and company
// switch, saving, settings, the busy flags with the keep-awake request,
// connectors and the activity log.
import { normalizeCompanyData } from "./normalize";
import { isoTime, newID, type ActivityEntry, type TaskRecord } from "./model";
import { byId, changeData, fireHook, replaceRecord } from "./records";
import type { CompanyStoreActions, CompanyStoreData, GetState, SetState, StoreEnv } from "./storeTypes";

export type CoreActionName =
  | "setSelectedTask"
  | "setSelectedEmployee"
  | "setTaskProjectFilter"
  | "setCancel"
  | "requestCancelWork"
  | "inboxCount"
  | "init"
  | "switchCompany"
  | "persist"
  | "updateSettings"
  | "setBusy"
  | "addConnector"
  | "updateConnector"
  | "removeConnector"
  | "log"
  | "clearActivity";

export const ACTIVITY_LIMIT = 500;
export const RATE_LIMIT_CHECK_MS = 300_000;
export const SCHEDULE_CHECK_MS = 30_000;
export const FIRST_SCHEDULE_CHECK_MS = 3_000;
/** The company a window shows when choosing one failed. */
export const FALLBACK_COMPANY_ID = "default";

/** The transient state a company switch resets. */
function freshWorkState(): Pick<
  CompanyStoreData,
  "busy" | "activeModel" | "workQueue" | "cancel" | "unread" | "reviewQueue" | "approvals" | "currentChat" | "selectedTaskID" | "selectedEmployeeID" | "taskProjectFilter"
> {
  return {
    busy: {},
    activeModel: {},
    workQueue: {},
    cancel: {},
    unread: {},
    reviewQueue: {},
    approvals: [],
    currentChat: null,
    selectedTaskID: null,
    selectedEmployeeID: null,
    taskProjectFilter: "all",
  };
}

// Asked by the sidebar at every change of the store: counted once per list of tasks.
const inboxCounts = new WeakMap<readonly TaskRecord[], number>();

function inboxCountOf(tasks: readonly TaskRecord[]): number {
  const known = inboxCounts.get(tasks);
  if (known !== undefined) return known;
  let n = 0;
  for (const t of tasks) if (t.status === "blocked" || t.status === "review") n++;
  inboxCounts.set(tasks, n);
  return n;
}

export function createCoreActions(set: SetState, get: GetState, env: StoreEnv): Pick<CompanyStoreActions, CoreActionName> {
  const store = () => env.store();
  let started: Promise<void> | null = null;
  let switching: Promise<void> = Promise.resolve();

  /** A timer callback that never throws into the environment. */
  const guarded = (fn: () => void) => () => {
    try {
      fn();
    } catch (err) {
      console.error(err);
    }
  };

  function watchWindowClose(): void {
    // A save still waiting when the window goes is written without waiting for
    // its timers: handed to the host at once, or as soon as the write in flight
    // has landed (never two writes of one file at a time); the host finishes a
    // write it was handed even as the page unloads.
    const target = globalThis as unknown as { addEventListener?: (type: string, fn: () => void) => void };
    if (typeof target.addEventListener !== "function") return;
    const flush = () => void env.files.flush();
    target.addEventListener("pagehide", flush);
    target.addEventListener("beforeunload", flush);
  }

  async function runInit(): Promise<void> {
    let companyId: string;
    try {
      await env.files.selectStartupCompany();
      companyId = env.files.currentCompanyId() || FALLBACK_COMPANY_ID;
    } catch (err) {
      console.error("selectStartupCompany failed", err);
      companyId = FALLBACK_COMPANY_ID;
    }
    env.files.setCurrentCompanyId(companyId);
    const data = normalizeCompanyData(await env.files.loadData(companyId));
    set({ data, ready: true, companyId });

    const t = env.timers;
    t.setInterval(guarded(() => get().resumeRateLimited()), RATE_LIMIT_CHECK_MS);
    t.setInterval(guarded(() => get().runDueSchedules()), SCHEDULE_CHECK_MS);
    t.setTimeout(guarded(() => get().runDueSchedules()), FIRST_SCHEDULE_CHECK_MS);
    watchWindowClose();

    fireHook(() =>
      env.hooks.onTelegramStatus(store(), (status) => {
        set((s) => (s.telegramStatus === status ? s : { telegramStatus: status }));
      }),
    );
    fireHook(() => env.hooks.syncTelegramBot(store()));
  }

  async function runSwitch(companyId: string): Promise<void> {
    const s = get();
    if (companyId === s.companyId) return;
    for (const [employeeId, busy] of Object.entries(s.busy)) if (busy) get().requestCancelWork(employeeId);
    for (const approval of get().approvals.slice()) get().resolveApproval(approval.id, "deny");
    for (const connector of get().data.connectors) fireHook(() => env.hooks.disconnectConnector(store(), connector.id));
    await env.files.flush();
    env.files.setCurrentCompanyId(companyId);
    try {
      await env.files.setActiveCompany(companyId);
    } catch {
      // the registry's own failures are not the switch's
    }
    const data = normalizeCompanyData(await env.files.loadData(companyId));
    set({ data, companyId, ...freshWorkState() });
    fireHook(() => env.hooks.syncTelegramBot(store()));
  }

  return {
    setSelectedTask: (taskId) => set((s) => (s.selectedTaskID === taskId ? s : { selectedTaskID: taskId })),
    setSelectedEmployee: (employeeId) => set((s) => (s.selectedEmployeeID === employeeId ? s : { selectedEmployeeID: employeeId })),
    setTaskProjectFilter: (filter) => set((s) => (s.taskProjectFilter === filter ? s : { taskProjectFilter: filter })),

    setCancel(employeeId, flag) {
      set((s) => (s.cancel[employeeId] === flag ? s : { cancel: { ...s.cancel, [employeeId]: flag } }));
    },

    requestCancelWork(employeeId) {
      get().denyApprovals(employeeId);
      fireHook(() => env.hooks.cancelAgentTurn(store(), employeeId));
    },

    inboxCount: () => inboxCountOf(get().data.tasks),

    init() {
      // Once per window: a second call would start a second set of timers.
      if (!started) started = runInit();
      return started;
    },

    switchCompany(companyId) {
      // Switches run one after another, so a quick second choice cannot load under the first.
      const run = switching.then(() => runSwitch(companyId));
      switching = run.catch(() => undefined);
      return run;
    },

    persist() {
      const s = get();
      env.files.scheduleSave(s.companyId, s.data);
    },

    updateSettings(partial) {
      changeData(set, (d) => ({ settings: { ...d.settings, ...partial } }));
      get().persist();
      if ("telegramEnabled" in partial || "telegramBotToken" in partial) fireHook(() => env.hooks.syncTelegramBot(store()));
    },

    setBusy(employeeId, flag, modelLabel) {
      set((s) => {
        const label = flag ? (modelLabel ?? s.activeModel[employeeId] ?? "") : "";
        return { busy: { ...s.busy, [employeeId]: flag }, activeModel: { ...s.activeModel, [employeeId]: label } };
      });
      const on = Object.values(get().busy).some(Boolean);
      fireHook(() => env.platform().invoke("set_keep_awake", { on }));
    },

    addConnector(connector) {
      changeData(set, (d) => ({ connectors: [...d.connectors, connector] }));
      get().log("message", null, `Added the ${connector.name} connector`);
      get().persist();
    },

    updateConnector(connector) {
      changeData(set, (d) => ({ connectors: replaceRecord(d.connectors, connector.id, () => connector) }));
      get().persist();
    },

    removeConnector(connectorId) {
      fireHook(() => env.hooks.disconnectConnector(store(), connectorId));
      const connector = byId(get().data.connectors, connectorId);
      if (connector) get().log("message", null, `Removed the ${connector.name} connector`);
      changeData(set, (d) => {
        const connectors = d.connectors.filter((c) => c.id !== connectorId);
        return connectors.length === d.connectors.length ? null : { connectors };
      });
      get().persist();
    },

    log(kind, employeeId, text) {
      const entry: ActivityEntry = { id: newID(), kind, employeeID: employeeId ?? null, text, date: isoTime(env.now()) };
      changeData(set, (d) => {
        const activity = [entry, ...d.activity];
        if (activity.length > ACTIVITY_LIMIT) activity.length = ACTIVITY_LIMIT;
        return { activity };
      });
      get().persist();
    },

    clearActivity() {
      changeData(set, (d) => (d.activity.length === 0 ? null : { activity: [] }));
      get().persist();
    },
  };
}
