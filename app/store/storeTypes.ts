// The shape of the company store: its 15 state members, its 59 actions, and
// what it needs from outside (StoreEnv). Action modules each build a slice of
// the actions with `createXActions(set, get, env)`.
import type { Platform } from "../platform/types";
import type { StoreHooks } from "./hooks";
import type {
  ActivityKind,
  ApprovalAnswer,
  ApprovalRequest,
  ChatMessage,
  CompanyData,
  CompanySettings,
  ConnectorRecord,
  EmployeeRecord,
  ProjectRecord,
  ScheduleRecord,
  TaskRecord,
  TaskState,
} from "./model";

// ---------------------------------------------------------------------------
// Observable store

export type Listener<S> = (state: S, previous: S) => void;

/**
 * What a start did: ran the task ("started"), put it in a busy employee's
 * queue ("queued"), parked it as a rate-limited employee's pending task
 * ("parked"), or nothing at all ("none"). `employeeId` is the assignee it went to.
 */
export type StartOutcome = { kind: "started" | "queued" | "parked"; employeeId: string } | { kind: "none" };

export interface ObservableStore<S> {
  getState(): S;
  /** Shallow top-level merge; an update that returns the current state itself notifies nobody. */
  setState(update: Partial<S> | S | ((state: S) => Partial<S> | S), replace?: boolean): void;
  /** Returns the function that removes the listener again. */
  subscribe(listener: Listener<S>): () => void;
  getInitialState(): S;
}

export type SetState = ObservableStore<CompanyStoreState>["setState"];
export type GetState = () => CompanyStoreState;
export type StoreApi = ObservableStore<CompanyStoreState>;

// ---------------------------------------------------------------------------
// State

export interface CompanyStoreData {
  /** The shown company's data; the only member that is saved. */
  data: CompanyData;
  /** True once init has loaded the data. */
  ready: boolean;
  busy: Record<string, boolean>;
  /** Model label while busy, "" when idle. */
  activeModel: Record<string, string>;
  /** Per employee: task ids waiting until it is free, oldest first, each once. */
  workQueue: Record<string, string[]>;
  cancel: Record<string, boolean>;
  unread: Record<string, number>;
  currentChat: string | null;
  selectedTaskID: string | null;
  selectedEmployeeID: string | null;
  /** "all", "none" (tasks without project) or a project id. */
  taskProjectFilter: string;
  telegramStatus: string;
  /** Id of the shown company; changes only together with `data`. */
  companyId: string;
  /** Pending approvals, oldest first. */
  approvals: ApprovalRequest[];
  /** The list of companies as last read (null before the first read); shared by every window, re-read on demand. */
  registry: CompanyRegistry | null;
  /** Per reviewer: task ids waiting for its review, oldest first, each once. */
  reviewQueue: Record<string, string[]>;
  /** The standing notice while this window's changes cannot be saved; null when saves succeed. Kept across a switch. */
  saveProblem: string | null;
}

export interface CompanyStoreActions {
  // selections and transient state
  setSelectedTask(taskId: string | null): void;
  setSelectedEmployee(employeeId: string | null): void;
  setTaskProjectFilter(filter: string): void;
  setCancel(employeeId: string, flag: boolean): void;
  requestCancelWork(employeeId: string): void;
  markChatRead(employeeId: string): void;
  inboxCount(): number;
  totalUnread(): number;
  setRateLimited(employeeId: string, until: string, taskId?: string | null): void;
  resumeRateLimited(): void;

  // the list of companies (the file every window shares)
  /** Reads the list afresh; a read that a newer one overtook changes nothing. */
  loadRegistry(): Promise<void>;
  renameCompany(companyId: string, name: string): Promise<void>;
  setWindowMode(mode: CompanyWindowMode, keepRunning?: boolean | null): Promise<void>;

  // company lifecycle and saving
  init(): Promise<void>;
  switchCompany(companyId: string): Promise<void>;
  persist(): void;
  updateSettings(partial: Partial<CompanySettings>): void;

  // employees and chats
  addEmployee(employee: EmployeeRecord): void;
  updateEmployee(employee: EmployeeRecord): void;
  removeEmployee(employeeId: string): void;
  addMemory(employeeId: string, note: string): void;
  appendMessage(employeeId: string, message: ChatMessage): void;
  clearConversation(employeeId: string): void;
  setBusy(employeeId: string, flag: boolean, modelLabel?: string): void;
  recordSpend(employeeId: string, usd: number, tokens: number): void;
  sendMessage(employeeId: string, text: string): void;

  // task workflow
  nextTaskNumber(): number;
  addTask(task: TaskRecord, author: string, start: boolean): void;
  updateTask(task: TaskRecord): void;
  deleteTask(taskId: string): void;
  recordChange(taskId: string, author: string, change: string): void;
  changeTaskStatus(taskId: string, status: TaskState, author: string, change?: string | null): void;
  addComment(taskId: string, author: string, text: string): void;
  attachFile(taskId: string, name: string, path: string, addedBy: string, isOutput: boolean): void;
  /** Returns what the start did; callers outside the store need not look at it. */
  startWorkIfPossible(taskId: string, reopen?: boolean): StartOutcome;
  processQueue(employeeId: string): void;

  // reviews and approvals
  requestApproval(request: Omit<ApprovalRequest, "id" | "createdAt">): Promise<ApprovalAnswer>;
  resolveApproval(approvalId: string, answer: ApprovalAnswer): void;
  denyApprovals(employeeId: string): void;
  reviewerFor(task: TaskRecord): EmployeeRecord | null;
  finishTaskByAgent(taskId: string, status: TaskState, employee: EmployeeRecord): void;
  startReview(taskId: string, reviewerId: string): void;
  approveReview(taskId: string, reviewer: EmployeeRecord, note?: string | null): void;
  requestReviewChanges(taskId: string, reviewer: EmployeeRecord, feedback: string): void;

  // connectors
  addConnector(connector: ConnectorRecord): void;
  updateConnector(connector: ConnectorRecord): void;
  removeConnector(connectorId: string): void;

  // recurring tasks
  addSchedule(schedule: ScheduleRecord): void;
  updateSchedule(schedule: ScheduleRecord): void;
  removeSchedule(scheduleId: string): void;
  fireSchedule(scheduleId: string): void;
  runDueSchedules(): void;

  // projects
  addProject(project: ProjectRecord): void;
  updateProject(project: ProjectRecord): void;
  setProjectReadme(projectId: string, text: string, author?: string | null): void;

  // skills, memory, activity
  upsertSkill(employeeId: string, name: string, summary: string, content: string): string;
  markSkillUsed(employeeId: string, name: string): void;
  exportSkills(skillIds: string[]): string;
  importSkills(text: string, targetEmployeeIds?: string[] | null): string;
  log(kind: ActivityKind, employeeId: string | null, text: string): void;
  clearActivity(): void;
  clearAllConversations(): void;
}

export type CompanyStoreState = CompanyStoreData & CompanyStoreActions;
export type ActionName = keyof CompanyStoreActions;

// ---------------------------------------------------------------------------
// Environment

/** Timers of the environment, looked up at call time so fake timers apply. */
export interface StoreTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

/** Which companies exist, which one a window shows, and their data files. One per window. */
export interface CompanyFiles {
  currentCompanyId(): string;
  setCurrentCompanyId(id: string): void;
  companyFolderPath(companyId?: string): string;
  companyDataPath(companyId?: string): string;
  ensureFolder(path: string): Promise<void>;
  loadRegistry(): Promise<CompanyRegistry>;
  saveRegistry(registry: CompanyRegistry): Promise<void>;
  selectStartupCompany(): Promise<CompanyRegistry>;
  createCompany(name: string): Promise<CompanyEntry>;
  renameCompany(companyId: string, name: string): Promise<void>;
  deleteCompany(companyId: string): Promise<CompanyRegistry>;
  setActiveCompany(companyId: string): Promise<void>;
  setWindowMode(mode: CompanyWindowMode, keepRunning?: boolean | null): Promise<CompanyRegistry>;
  /** The company's data over the defaults, secrets revealed (not yet normalised). */
  loadData(companyId?: string): Promise<CompanyData>;
  /** The debounced save: 300 ms after the last call the latest data is written. */
  scheduleSave(companyId: string, data: CompanyData): void;
  /** Writes the data as soon as the write in flight has ended; resolves when written (or failed, to be retried). */
  saveNow(companyId: string, data: CompanyData): Promise<void>;
  /** Writes the waiting saves at once (window closing, company switch); resolves when they and the write in flight have ended. */
  flush(): Promise<void>;
  /** Whether a save waits, for its timer or for the write in flight. */
  hasPendingSave(): boolean;
}

export type CompanyWindowMode = "switcher" | "windows";

export const companyWindowModeLabels: Record<CompanyWindowMode, string> = {
  switcher: "Switcher — one window, pick which company to view",
  windows: "Windows — each company in its own window",
};

export interface CompanyEntry {
  id: string;
  name: string;
  createdAt: string;
}

export interface CompanyRegistry {
  companies: CompanyEntry[];
  activeId: string;
  mode: CompanyWindowMode;
  switcherKeepRunning: boolean;
  [unknownKey: string]: unknown;
}

export interface StoreEnv {
  /** The host's services (defaults to the installed platform, read at each use). */
  platform(): Platform;
  /** The clock. */
  now(): Date;
  timers: StoreTimers;
  /** Calls into later subsystems (defaults to the installed hooks). */
  hooks: StoreHooks;
  /** The window address's query text ("?company=<id>"), read by init. */
  locationSearch(): string;
  /** This window's registry copy, current company and pending save. */
  files: CompanyFiles;
  /** Employees answering a mention right now: what they post prompts nobody (`hooks` marks them). */
  mentionAnswers: MentionAnswers;
  /** The store these actions belong to (the first argument of every hook). */
  store(): StoreApi;
}

export interface MentionAnswers {
  /** Starts a mention answer of the employee and marks it until the answer settles. */
  run(employeeId: string, answer: () => Promise<void>): Promise<void>;
  isAnswering(employeeId: string): boolean;
}

/** What createCompanyStore accepts: any part of the environment; `platform` may be the platform itself. */
export type StoreEnvInput = Partial<Omit<StoreEnv, "platform" | "files" | "store" | "mentionAnswers" | "hooks">> & {
  platform: Platform | (() => Platform);
  /** The subsystems' hooks; a hook left out does nothing. */
  hooks?: Partial<StoreHooks>;
};

/** An action slice: `createXActions(set, get, env)` returns some of the actions. */
export type ActionsFactory<K extends ActionName> = (set: SetState, get: GetState, env: StoreEnv) => Pick<CompanyStoreActions, K>;
