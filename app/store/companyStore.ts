// The company store of a window: one observable state holding the shown
// company's data and the window's working state, with every action. The
// window's start-up makes its one store with createCompanyStore, handing it the
// host's platform and the subsystems' hooks; tests make several, standing for
// several windows.
import type { Platform } from "../platform/types";
import { createCompanyFiles } from "./companyFiles";
import { createCoreActions } from "./coreActions";
import { defaultStoreHooks, type StoreHooks } from "./hooks";
import { createMentionAnswers } from "./mentionAnswers";
import { emptyCompanyData } from "./model";
import { createObservableStore } from "./observable";
import { createRegistryActions } from "./registryActions";
import { createWorkflowActions } from "./workflowActions";
import type {
  CompanyFiles,
  CompanyStoreData,
  CompanyStoreState,
  MentionAnswers,
  StoreApi,
  StoreEnv,
  StoreEnvInput,
  StoreTimers,
} from "./storeTypes";
import { createTaskActions } from "./taskActions";

/** The environment's timers, looked up at each call so that fake timers apply. */
export const environmentTimers: StoreTimers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>),
};

export function initialStoreData(): CompanyStoreData {
  return {
    data: emptyCompanyData(),
    ready: false,
    busy: {},
    activeModel: {},
    workQueue: {},
    cancel: {},
    unread: {},
    currentChat: null,
    selectedTaskID: null,
    selectedEmployeeID: null,
    taskProjectFilter: "all",
    telegramStatus: "Off",
    companyId: "",
    approvals: [],
    reviewQueue: {},
    registry: null,
    saveProblem: null,
  };
}

const envs = new WeakMap<StoreApi, StoreEnv>();

/** The hooks as the store's actions see them: every mention answer is marked for its time, whichever action starts it. */
function trackingMentionAnswers(hooks: StoreHooks, answers: MentionAnswers): StoreHooks {
  return {
    ...hooks,
    answerCommentMention: (store, taskId, employeeId, author, text) =>
      answers.run(employeeId, () => hooks.answerCommentMention(store, taskId, employeeId, author, text)),
    answerChatMention: (store, employeeId, author, text, chattingWith) =>
      answers.run(employeeId, () => hooks.answerChatMention(store, employeeId, author, text, chattingWith)),
  };
}

export function createCompanyStore(input: StoreEnvInput): StoreApi {
  const given = input.platform;
  const platformOf: () => Platform = typeof given === "function" ? given : () => given;
  const now = input.now ?? (() => new Date());
  const timers = input.timers ?? environmentTimers;
  const locationSearch = input.locationSearch ?? (() => (globalThis as { location?: { search?: string } }).location?.search ?? "");

  let api: StoreApi | null = null;
  const mentionAnswers = createMentionAnswers();
  const env: StoreEnv = {
    platform: platformOf,
    now,
    timers,
    hooks: trackingMentionAnswers({ ...defaultStoreHooks(), ...input.hooks }, mentionAnswers),
    locationSearch,
    files: createCompanyFiles({
      platform: platformOf,
      now,
      timers,
      locationSearch,
      saveProblem: (text) => api?.setState((s) => (s.saveProblem === text ? s : { saveProblem: text })),
    }),
    mentionAnswers,
    store: () => {
      if (!api) throw new Error("The store is still being made.");
      return api;
    },
  };

  api = createObservableStore<CompanyStoreState>((set, get) => ({
    ...initialStoreData(),
    ...createCoreActions(set, get, env),
    ...createTaskActions(set, get, env),
    ...createWorkflowActions(set, get, env),
    ...createRegistryActions(set, get, env),
  }));
  envs.set(api, env);
  return api;
}

/** The environment a store was made with (its files, clock, timers, hooks). */
export function storeEnvOf(store: StoreApi): StoreEnv {
  const env = envs.get(store);
  if (!env) throw new Error("Not a company store.");
  return env;
}

/** The company files of a store's window (registry operations, saves). */
export function companyFilesOf(store: StoreApi): CompanyFiles {
  return storeEnvOf(store).files;
}
