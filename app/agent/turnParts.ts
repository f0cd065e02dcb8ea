// The pure pieces of an agent turn: the history the model sees, the iteration
// cap, the labels and texts the turn writes, and how it judges errors.
import { providerInfo } from "../providers/catalogue";
import { ProviderError } from "../providers/errors";
import type { ModelMessage } from "../providers/types";
import { localeTimeText } from "../store/localeText";
import { dollars } from "../store/money";
import { monthKeyOf, type ChatMessage, type CompanySettings, type EmployeeRecord, type ModelProvider } from "../store/model";
import { cutAtCharBoundary } from "./workspace";

export const HISTORY_MESSAGES = 29;
export const HISTORY_CHARS = 2500;
export const TOOL_RESULT_CHARS = 4000;
export const ACTIVITY_CHARS = 80;
export const DEFAULT_ITERATIONS = 12;

/** Ends a tool result that was cut, so the model knows it did not see everything. */
export const RESULT_CUT_MARK = "\n…(result truncated)";

export const CAP_TEXT = "(Reached the tool-call limit. Raise max iterations in Settings for longer tasks.)";
export const EMPTY_REPLY_TEXT = "(Finished without a written reply.)";
export const STOP_NOTICE = "🛑 Stopped by you.";
export const CANCELLED_CHANGE = "Work cancelled by you";

/** Why a run left its loop without a final reply of the model. */
export type EndReason =
  | { kind: "reply" }
  | { kind: "cap" }
  | { kind: "budget"; budget: number }
  | { kind: "inactive"; status: string }
  | { kind: "removed" };

/**
 * The closing text of a run. A reply and the cap keep the latest text the
 * model wrote; the other reasons are named, after that text when there is one,
 * so the owner sees why the work stopped.
 */
export function closingText(reason: EndReason, replyText: string, name: string): string {
  switch (reason.kind) {
    case "reply":
      return replyText !== "" ? replyText : EMPTY_REPLY_TEXT;
    case "cap":
      return replyText !== "" ? replyText : CAP_TEXT;
    default: {
      const why =
        reason.kind === "budget"
          ? `(Stopped: ${name} reached the monthly budget of ${dollars(reason.budget)}.)`
          : reason.kind === "inactive"
            ? `(Stopped: ${name} is ${reason.status}.)`
            : `(Stopped: ${name} was removed from the company.)`;
      return replyText !== "" ? `${replyText}\n\n${why}` : why;
    }
  }
}

/** The chat as the model sees it: up to 29 earlier non-system messages, each cut, then the new text whole. */
export function buildHistory(chat: readonly ChatMessage[], text: string): ModelMessage[] {
  const earlier = chat.filter((m) => m.role !== "system").slice(-HISTORY_MESSAGES);
  const history: ModelMessage[] = earlier.map((m) =>
    m.role === "user"
      ? { role: "user", text: cutAtCharBoundary(m.text, HISTORY_CHARS) }
      : { role: "assistant", text: cutAtCharBoundary(m.text, HISTORY_CHARS), toolCalls: [] },
  );
  history.push({ role: "user", text });
  return history;
}

/** Model calls one run may make: doubled for task work, never below 2. */
export function iterationCap(settings: Pick<CompanySettings, "maxAgentIterations">, hasTask: boolean): number {
  const m = Number(settings.maxAgentIterations) > 0 ? Math.trunc(Number(settings.maxAgentIterations)) : DEFAULT_ITERATIONS;
  return Math.max(2, (hasTask ? 2 : 1) * m);
}

/** A tool result as sent back: at most 4,000 characters, ending with the cut mark when cut. */
export function cutToolResult(result: string): string {
  if (result.length <= TOOL_RESULT_CHARS) return result;
  return cutAtCharBoundary(result, TOOL_RESULT_CHARS - RESULT_CUT_MARK.length) + RESULT_CUT_MARK;
}

export function isFailoverError(error: unknown): boolean {
  return error instanceof ProviderError && (error.kind === "rateLimited" || error.kind === "http" || error.kind === "network");
}

export function shortName(provider: ModelProvider | string): string {
  return providerInfo(provider)?.shortName ?? String(provider);
}

/** The label of a busy employee's model: the model alone on its own provider, else "<short name>/<model>". */
export function busyModelLabel(employee: EmployeeRecord, provider: ModelProvider, model: string, isBackup: boolean): string {
  const label = provider === employee.provider ? model : `${shortName(provider)}/${model}`;
  return isBackup ? `backup: ${label}` : label;
}

export function budgetUsedUp(employee: EmployeeRecord, now: Date = new Date()): boolean {
  if (!(employee.monthlyBudget > 0)) return false;
  return (employee.monthlySpend?.[monthKeyOf(now)] ?? 0) >= employee.monthlyBudget;
}

/** A local time of day in the system's short time format. */
export function localTimeOfDay(date: Date): string {
  return localeTimeText(date, undefined, { timeStyle: "short" });
}
