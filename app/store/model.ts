// The records of one company's data. Field names are the JSON keys, the same
// in memory and in the company file. Records are plain values: the store
// replaces a record as a whole when it changes it, and shares unchanged ones.
//
// The helpers that work on these records live in small files next to this one
// and are re-exported here, so `import { ... } from "../store/model"` is enough.

/** The seven provider keys, in the order every provider list shows them. */
export type ModelProvider = "anthropic" | "openai" | "gemini" | "xai" | "openrouter" | "ollama" | "ollamaCloud";
export const modelProviders: readonly ModelProvider[] = ["anthropic", "openai", "gemini", "xai", "openrouter", "ollama", "ollamaCloud"];

export type ThemeMode = "system" | "light" | "dark";
export type ProviderAuthMode = "apikey" | "account";
export type ReviewMode = "off" | "manager" | "reviewer";

export const reviewModeLabels: Record<ReviewMode, string> = {
  off: "Off",
  manager: "The employee's manager",
  reviewer: "A specific reviewer",
};

/** The company's 24 settings. Fields marked secret never reach the file in clear text. */
export interface CompanySettings {
  /** secret */ anthropicKey: string;
  anthropicAuthMode: ProviderAuthMode;
  /** secret */ openaiKey: string;
  openaiAuthMode: ProviderAuthMode;
  /** secret */ geminiKey: string;
  /** secret */ xaiKey: string;
  /** secret */ openrouterKey: string;
  ollamaBaseURL: string;
  /** secret */ ollamaCloudKey: string;
  theme: ThemeMode;
  companyName: string;
  companyInstructions: string;
  maxAgentIterations: number;
  /** secret: KEY=VALUE lines handed to terminal commands */ serviceCredentials: string;
  telegramEnabled: boolean;
  /** secret */ telegramBotToken: string;
  telegramChatID: string;
  telegramMuted: boolean;
  ntfyEnabled: boolean;
  ntfyTopic: string;
  reviewMode: ReviewMode;
  reviewerID: string | null;
  maxReviewRounds: number;
  reviewSubtasks: boolean;
  /** Keys a newer or older build wrote are carried through unchanged. */
  [unknownKey: string]: unknown;
}

/** The settings that are protected at rest. */
export const secretSettingKeys = [
  "anthropicKey",
  "openaiKey",
  "geminiKey",
  "xaiKey",
  "openrouterKey",
  "ollamaCloudKey",
  "telegramBotToken",
  "serviceCredentials",
] as const;
export type SecretSettingKey = (typeof secretSettingKeys)[number];

export type EmployeeStatus = "active" | "paused" | "terminated";
export const employeeStatuses: readonly EmployeeStatus[] = ["active", "paused", "terminated"];

/** Local year and month, "2026-03". */
export type MonthKey = string;

export interface EmployeeRecord {
  id: string;
  name: string;
  title: string;
  department: string;
  emoji: string;
  colorHex: string;
  managerID: string | null;
  provider: ModelProvider;
  modelID: string;
  persona: string;
  status: EmployeeStatus;
  allowShell: boolean;
  allowFiles: boolean;
  learningEnabled: boolean;
  monthlyBudget: number;
  monthlySpend: Record<MonthKey, number>;
  monthlyTokens: Record<MonthKey, number>;
  memoryNotes: string[];
  createdAt: string;
  shellAskFirst?: boolean;
  routingEnabled?: boolean;
  mediumProvider?: ModelProvider;
  mediumModel?: string;
  lightProvider?: ModelProvider;
  lightModel?: string;
  backupEnabled?: boolean;
  backupProvider?: ModelProvider;
  backupModel?: string;
  backupMediumProvider?: ModelProvider;
  backupMediumModel?: string;
  backupLightProvider?: ModelProvider;
  backupLightModel?: string;
  rateLimitedUntil?: string | null;
  pendingTaskID?: string | null;
}

/** Defaults of a hire-form employee (the model comes from the provider catalogue). */
export const employeeDefaults = {
  title: "Generalist",
  department: "General",
  emoji: "🧑💼",
  colorHex: "#5B8DEF",
  provider: "anthropic" as ModelProvider,
} as const;

export type TaskState = "backlog" | "inProgress" | "blocked" | "review" | "done";
export type TaskPriority = "low" | "medium" | "high" | "urgent";

/** Board-column order. */
export const taskStates: readonly TaskState[] = ["backlog", "inProgress", "blocked", "review", "done"];
export const taskStateLabels: Record<TaskState, string> = {
  backlog: "Backlog",
  inProgress: "In Progress",
  blocked: "Blocked",
  review: "Review",
  done: "Done",
};
export const taskStateColors: Record<TaskState, string> = {
  backlog: "#8a919b",
  inProgress: "#5b8def",
  blocked: "#d95b43",
  review: "#9b6dd6",
  done: "#2fa36b",
};

/** Rising order. */
export const taskPriorities: readonly TaskPriority[] = ["low", "medium", "high", "urgent"];
export const taskPriorityLabels: Record<TaskPriority, string> = {
  low: "Low",
  medium: "Medium",
  high: "High",
  urgent: "Urgent",
};
export const taskPriorityColors: Record<TaskPriority, string> = {
  low: "#8e8e93",
  medium: "#007aff",
  high: "#ff9500",
  urgent: "#ff3b30",
};

export interface TaskComment {
  id: string;
  /** Display name: an employee's name, "You" for the owner. */
  author: string;
  text: string;
  date: string;
}

export interface TaskHistoryEntry {
  id: string;
  /** Display name: an employee's name, "You", or "Scheduler". */
  author: string;
  change: string;
  date: string;
  /** Only status changes carry these two. */
  fromStatus?: TaskState;
  toStatus?: TaskState;
}

export interface TaskAttachment {
  id: string;
  name: string;
  /** Workspace-relative for an employee's deliverable, absolute for an owner's file. */
  path: string;
  addedBy: string;
  isOutput: boolean;
  date: string;
}

export interface TaskRecord {
  id: string;
  number: number;
  title: string;
  details: string;
  status: TaskState;
  priority: TaskPriority;
  assigneeID: string | null;
  projectID: string | null;
  parentTaskID: string | null;
  comments: TaskComment[];
  history: TaskHistoryEntry[];
  attachments: TaskAttachment[];
  createdAt: string;
  updatedAt: string;
  reviewRounds?: number;
}

export interface ProjectRecord {
  id: string;
  name: string;
  goal: string;
  code: string;
  paused: boolean;
  readme: string;
  createdAt: string;
}

export interface SkillRecord {
  id: string;
  employeeID: string;
  name: string;
  summary: string;
  content: string;
  uses: number;
  createdAt: string;
}

export type ChatRole = "user" | "assistant" | "system";

export interface ChatMessage {
  id: string;
  role: ChatRole;
  text: string;
  date: string;
  isError?: boolean;
  inputTokens?: number;
  outputTokens?: number;
  cost?: number;
}

export type ActivityKind = "message" | "tool" | "task" | "employee";

export interface ActivityEntry {
  id: string;
  kind: ActivityKind;
  employeeID: string | null;
  text: string;
  date: string;
}

export type ScheduleKind = "once" | "hourly" | "daily" | "weekdays" | "weekly" | "monthly";
export const scheduleKinds: readonly ScheduleKind[] = ["once", "hourly", "daily", "weekdays", "weekly", "monthly"];
export const scheduleKindLabels: Record<ScheduleKind, string> = {
  once: "Once",
  hourly: "Every few hours",
  daily: "Every day",
  weekdays: "Every weekday (Mon–Fri)",
  weekly: "Every week",
  monthly: "Every month",
};

/** Indexed by `weekday` − 1 (1 = Sunday). */
export const weekdayNames: readonly string[] = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

export interface ScheduleRecord {
  id: string;
  title: string;
  details: string;
  assigneeID: string | null;
  projectID: string | null;
  priority: TaskPriority;
  kind: ScheduleKind;
  hour: number;
  minute: number;
  /** 1 = Sunday … 7 = Saturday. */
  weekday: number;
  dayOfMonth: number;
  everyHours: number;
  runAt: string;
  enabled: boolean;
  lastRunAt: string | null;
  nextRunAt: string | null;
  createdAt: string;
}

// Connector records are stored here; their rules (newConnector, canUseConnector,
// needsApproval) belong to the connectors.
export type ConnectorTransport = "http" | "stdio";
export type ApprovalPolicy = "always" | "writes" | "never";
export type RegistrationMethod = "manual" | "cimd" | "dcr";

export interface ConnectorTool {
  name: string;
  title?: string;
  description: string;
  inputSchema: Record<string, unknown>;
  readOnly: boolean;
}

export interface ConnectorAuth {
  clientID: string;
  /** secret */ clientSecret?: string;
  registeredVia: RegistrationMethod;
  redirectURI: string;
  authorizationEndpoint: string;
  tokenEndpoint: string;
  issuer?: string;
  resource: string;
  scope?: string;
  tokenAuthMethod: string;
  /** secret */ accessToken: string;
  /** secret */ refreshToken?: string;
  expiresAt?: string;
}

export interface ConnectorRecord {
  id: string;
  name: string;
  enabled: boolean;
  transport: ConnectorTransport;
  url: string;
  headers: Record<string, string>;
  oauthClientID: string;
  /** secret */ oauthClientSecret: string;
  command: string;
  args: string[];
  env: Record<string, string>;
  auth: ConnectorAuth | null;
  tools: ConnectorTool[];
  lastError: string | null;
  lastRefreshed: string | null;
  disabledTools: string[];
  alwaysAllowTools: string[];
  approval: ApprovalPolicy;
  allowedEmployeeIDs?: string[] | null;
}

/** The whole data of one company: one JSON file. */
export interface CompanyData {
  employees: EmployeeRecord[];
  skills: SkillRecord[];
  tasks: TaskRecord[];
  projects: ProjectRecord[];
  /** Newest first, at most 500. */
  activity: ActivityEntry[];
  /** Employee id → chat, oldest first; a missing entry is an empty chat. */
  conversations: Record<string, ChatMessage[]>;
  settings: CompanySettings;
  connectors: ConnectorRecord[];
  schedules: ScheduleRecord[];
  /** Top-level keys the system does not use are carried through unchanged. */
  [unknownKey: string]: unknown;
}

/** Pending approvals live in memory only. */
export type ApprovalKind = "terminal" | "connector";
export type ApprovalAnswer = "deny" | "allowOnce" | "alwaysAllow";

export interface ApprovalRequest {
  id: string;
  kind: ApprovalKind;
  employeeID: string;
  taskID: string | null;
  title: string;
  detail: string;
  /** "connector" kind only. */
  connectorID?: string;
  /** "connector" kind only: the server's name of the tool. */
  toolName?: string;
  createdAt: string;
}

export interface SkillsExportItem {
  name: string;
  summary: string;
  content: string;
  employeeName: string;
}

export interface SkillsExport {
  version: number;
  skills: SkillsExportItem[];
}

/** Display names the system writes as authors. */
export const OWNER_AUTHOR = "You";
export const SCHEDULER_AUTHOR = "Scheduler";

export * from "./factories";
export * from "./taskKey";
export * from "./mentions";
export * from "./credentials";
