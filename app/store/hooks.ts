// The one seam between the store and the subsystems built on top of it (agent
// runtime, notices, Telegram, connectors). The store never imports them: each
// subsystem exports its hooks, and whoever makes a store (the window's start-up,
// a test) hands them to createCompanyStore. Every hook gets the calling store
// first, so two stores (standing for two windows) can run side by side.
import type { ModelProvider } from "./model";
import type { StoreApi } from "./storeTypes";

/** A provider-and-model pair. */
export interface ModelChoice {
  provider: ModelProvider;
  model: string;
}

/** Options of one agent turn; an absent object means all absent. */
export interface TurnOptions {
  /** The task this turn works on or reviews. */
  taskId?: string;
  /** The task this turn reviews (offers approve_task / request_changes). */
  reviewingTaskId?: string;
  providerOverride?: ModelProvider;
  modelOverride?: string;
  /** Absent or null: the employee's own backup. */
  backup?: ModelChoice | null;
  /** message_employee hops that led here. */
  depth?: number;
}

export interface StoreHooks {
  /** Moves the task to In Progress and runs the assignee's turn on it. Not awaited by the store. */
  runTask(store: StoreApi, taskId: string, employeeId: string): Promise<void>;
  /** The reviewer's turn on a task in review. Not awaited by the store. */
  runReview(store: StoreApi, taskId: string, reviewerId: string): Promise<void>;
  /** One turn of an employee on a text (chat, prompts). Never fails. */
  runAgentTurn(store: StoreApi, employeeId: string, text: string, options?: TurnOptions): Promise<void>;
  answerCommentMention(store: StoreApi, taskId: string, employeeId: string, author: string, text: string): Promise<void>;
  answerChatMention(store: StoreApi, employeeId: string, author: string, text: string, chattingWith?: string | null): Promise<void>;
  regenerateProjectReadme(
    store: StoreApi,
    projectId: string,
    employeeId?: string | null,
    provider?: ModelProvider | null,
    model?: string | null,
  ): Promise<void>;
  /** Sets the cancel flag and aborts the running model request when the employee is busy. */
  cancelAgentTurn(store: StoreApi, employeeId: string): void;
  createStarterSkills(store: StoreApi, employeeId: string): Promise<void>;
  /** One notice to the desktop, Telegram and ntfy; swallows its own failures. */
  notifyAll(store: StoreApi, title: string, body: string): Promise<void>;
  /** Starts, restarts or stops the Telegram bot after the company's settings. */
  syncTelegramBot(store: StoreApi): void | Promise<void>;
  /** Registers a listener of the bot's status line; returns its removal. */
  onTelegramStatus(store: StoreApi, listener: (status: string) => void): void | (() => void);
  disconnectConnector(store: StoreApi, connectorId: string): void | Promise<void>;
}

function noop(): void {}
async function asyncNoop(): Promise<void> {}

export function defaultStoreHooks(): StoreHooks {
  return {
    runTask: asyncNoop,
    runReview: asyncNoop,
    runAgentTurn: asyncNoop,
    answerCommentMention: asyncNoop,
    answerChatMention: asyncNoop,
    regenerateProjectReadme: asyncNoop,
    cancelAgentTurn: noop,
    createStarterSkills: asyncNoop,
    notifyAll: asyncNoop,
    syncTelegramBot: noop,
    onTelegramStatus: noop,
    disconnectConnector: noop,
  };
}
