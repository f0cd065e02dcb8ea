// One employee's answer to one piece of text: the loop of model calls and tool
// calls, metered per call, with failover to a backup model once, the
// rate-limit pause, Stop, and the hand-over to the employee's next queued work.
//
// A turn belongs to the company the window showed when it began. After a
// company switch it runs no tool, writes nothing and reads nothing of the new
// company; only its end steps (busy, cancel, queue) still run.
import { callModel } from "../providers/client";
import { CancelledError, ProviderError } from "../providers/errors";
import { tokenCost } from "../providers/prices";
import type { ModelMessage, ModelProvider, ToolResult } from "../providers";
import { newID, type ChatMessage, type EmployeeRecord } from "../store/model";
import type { ModelChoice, TurnOptions } from "../store/hooks";
import { storeEnvOf } from "../store/companyStore";
import type { StoreApi } from "../store/storeTypes";
import { dispatchToolCall } from "./dispatcher";
import { pickBackupModel } from "./modelTiers";
import { redact } from "./redact";
import { findEmployee, findTaskById, isStillCompany } from "./storeAccess";
import { buildSystemPrompt } from "./systemPrompt";
import { buildToolList } from "./toolCatalogue";
import { STOPPED_TEXT, SWITCHED_TEXT } from "./tools/context";
import {
  ACTIVITY_CHARS,
  CANCELLED_CHANGE,
  STOP_NOTICE,
  budgetUsedUp,
  buildHistory,
  busyModelLabel,
  closingText,
  cutToolResult,
  isFailoverError,
  iterationCap,
  localTimeOfDay,
  shortName,
  type EndReason,
} from "./turnParts";
import { cutAtCharBoundary } from "./workspace";
import { errorText } from "../platform/errorText";

export type { TurnOptions } from "../store/hooks";

export const RATE_LIMIT_PAUSE_MS = 3_600_000;

/** How a turn ended, for callers that wait for it (message_employee, mention answers). */
export interface TurnOutcome {
  status: "dropped" | "refused" | "replied" | "stopped" | "failed" | "rateLimited" | "abandoned";
  /** The text of the reply this turn added to the employee's chat, when it added one. */
  reply?: string;
}

/** Per window (store): employee id → the cancel source of its running turn. */
const turnAborts = new WeakMap<StoreApi, Map<string, AbortController>>();

function abortsOf(store: StoreApi): Map<string, AbortController> {
  let map = turnAborts.get(store);
  if (!map) turnAborts.set(store, (map = new Map()));
  return map;
}

/** Whether the employee's turn in this window is running (tests and the benchmark). */
export function hasRunningTurn(store: StoreApi, employeeId: string): boolean {
  return turnAborts.get(store)?.has(employeeId) ?? false;
}

/** Stops the employee's running turn: its cancel flag, and the model request in flight. */
export function cancelAgentTurn(store: StoreApi, employeeId: string): void {
  const s = store.getState();
  if (!s.busy[employeeId]) return;
  s.setCancel(employeeId, true);
  turnAborts.get(store)?.get(employeeId)?.abort();
}

interface Turn {
  store: StoreApi;
  companyId: string;
  employeeId: string;
  /** The name when the turn began: history and activity lines use it. */
  name: string;
  taskId: string | null;
  reviewingTaskId: string | null;
  reviewRound: number | null;
  depth: number;
  cap: number;
  history: ModelMessage[];
  controller: AbortController;
}

/** A run that left its loop (a thrown error leaves it differently). */
interface RunEnd {
  stopped: boolean;
  abandoned: boolean;
  reason: EndReason;
  replyText: string;
  inputTokens: number;
  outputTokens: number;
  cost: number;
}

const now = (store: StoreApi) => storeEnvOf(store).now();
const bound = (t: Turn) => isStillCompany(t.store, t.companyId);
const cancelled = (t: Turn) => t.store.getState().cancel[t.employeeId] === true || t.controller.signal.aborted;

function systemMessage(t: Turn, text: string, isError = false): void {
  const msg: ChatMessage = { id: newID(), role: "system", text, date: now(t.store).toISOString() };
  if (isError) msg.isError = true;
  t.store.getState().appendMessage(t.employeeId, msg);
}

/** "<prefix><first 80 characters of text>", with secrets masked before the cut. */
function activityLine(store: StoreApi, prefix: string, text: string): string {
  return prefix + cutAtCharBoundary(redact(store.getState().data, text), ACTIVITY_CHARS);
}

/**
 * Runs one turn of the employee on `text`; completes when the turn has ended
 * and never fails: every error is reported in the employee's chat.
 */
export async function runAgentTurn(
  store: StoreApi,
  employeeId: string,
  text: string,
  options: TurnOptions = {},
): Promise<TurnOutcome> {
  const state = store.getState();
  const employee = findEmployee(state.data, employeeId);
  // One turn at a time: a text for a busy (or unknown) employee leaves no trace.
  if (!employee || state.busy[employeeId]) return { status: "dropped" };

  const main: ModelChoice = {
    provider: options.providerOverride ?? employee.provider,
    model: options.modelOverride ?? employee.modelID,
  };
  const backup = options.backup ?? pickBackupModel(employee);
  const taskId = options.taskId ?? null;
  const reviewingTaskId = options.reviewingTaskId ?? null;

  state.appendMessage(employeeId, { id: newID(), role: "user", text, date: now(store).toISOString() });
  store.getState().log("message", employeeId, activityLine(store, `You → ${employee.name}: `, text));

  if (employee.status !== "active") {
    store.getState().appendMessage(employeeId, {
      id: newID(),
      role: "system",
      text: `${employee.name} is ${employee.status}.`,
      date: now(store).toISOString(),
      isError: true,
    });
    return { status: "refused" };
  }

  const turn: Turn = {
    store,
    companyId: state.companyId,
    employeeId,
    name: employee.name,
    taskId,
    reviewingTaskId,
    reviewRound: reviewingTaskId ? (findTaskById(state.data, reviewingTaskId)?.reviewRounds ?? 0) : null,
    depth: options.depth ?? 0,
    cap: iterationCap(state.data.settings, taskId !== null),
    history: buildHistory(state.data.conversations[employeeId] ?? [], text),
    controller: new AbortController(),
  };
  const s = store.getState();
  s.setCancel(employeeId, false);
  s.setBusy(employeeId, true, busyModelLabel(employee, main.provider, main.model, false));
  abortsOf(store).set(employeeId, turn.controller);

  try {
    return await runWithFailover(turn, main, backup);
  } catch (error) {
    // Writing the outcome itself failed (a store action refused): say so if
    // possible; the turn still ends cleanly below.
    try {
      if (bound(turn)) systemMessage(turn, redact(turn.store.getState().data, errorText(error)), true);
    } catch {
      // nothing more can be reported
    }
    return { status: "failed" };
  } finally {
    endTurn(turn);
  }
}

function endTurn(turn: Turn): void {
  const aborts = abortsOf(turn.store);
  // A later turn of the same employee may own the flags by now (the window
  // switched away and back while this one was winding down): leave them to it.
  if (aborts.get(turn.employeeId) !== turn.controller) return;
  aborts.delete(turn.employeeId);
  const s = turn.store.getState();
  s.setCancel(turn.employeeId, false);
  s.setBusy(turn.employeeId, false);
  turn.store.getState().processQueue(turn.employeeId);
}

async function runWithFailover(turn: Turn, main: ModelChoice, backup: ModelChoice | null): Promise<TurnOutcome> {
  try {
    return finishRun(turn, await run(turn, main, false));
  } catch (error) {
    if (!bound(turn)) return { status: "abandoned" };
    if (error instanceof CancelledError || cancelled(turn)) return stoppedByError(turn);
    if (!(isFailoverError(error) && backup)) return reportTurnError(turn, error);

    const s = turn.store.getState();
    systemMessage(
      turn,
      redact(
        s.data,
        `⚠️ ${shortName(main.provider)}/${main.model} failed (${errorText(error)}). Switching to backup ${shortName(backup.provider)}/${backup.model}.`,
      ),
    );
    if (turn.taskId) {
      s.recordChange(turn.taskId, turn.name, `Main model failed — retrying on backup ${shortName(backup.provider)}/${backup.model}`);
    }
    try {
      return finishRun(turn, await run(turn, backup, true));
    } catch (second) {
      if (!bound(turn)) return { status: "abandoned" };
      if (second instanceof CancelledError || cancelled(turn)) return stoppedByError(turn);
      return reportTurnError(turn, second);
    }
  }
}

function stoppedByError(turn: Turn): TurnOutcome {
  systemMessage(turn, STOP_NOTICE);
  if (turn.taskId) turn.store.getState().recordChange(turn.taskId, turn.name, CANCELLED_CHANGE);
  return { status: "stopped" };
}

/** One run of the loop on one model. Throws what the model client or a tool throws. */
async function run(turn: Turn, model: ModelChoice, isBackup: boolean): Promise<RunEnd> {
  const { store, employeeId } = turn;
  const conversation: ModelMessage[] = [...turn.history];
  const end: RunEnd = { stopped: false, abandoned: false, reason: { kind: "cap" }, replyText: "", inputTokens: 0, outputTokens: 0, cost: 0 };
  const start = findEmployee(store.getState().data, employeeId);
  if (start) store.getState().setBusy(employeeId, true, busyModelLabel(start, model.provider, model.model, isBackup));

  for (let i = 0; i < turn.cap; i++) {
    if (cancelled(turn)) {
      end.stopped = true;
      return end;
    }
    if (!bound(turn)) {
      end.abandoned = true;
      return end;
    }
    const before = store.getState();
    const employee = findEmployee(before.data, employeeId);
    if (!employee) {
      end.reason = { kind: "removed" };
      return end;
    }
    if (budgetUsedUp(employee, now(store))) {
      end.reason = { kind: "budget", budget: employee.monthlyBudget };
      return end;
    }
    if (employee.status !== "active") {
      end.reason = { kind: "inactive", status: employee.status };
      return end;
    }

    const reply = await callModel(
      model.provider as ModelProvider,
      model.model,
      before.data.settings,
      buildSystemPrompt(employee, before.data),
      conversation,
      buildToolList(employee, before.data, turn.reviewingTaskId),
      turn.controller.signal,
    );
    if (!bound(turn)) {
      end.abandoned = true;
      return end;
    }
    end.inputTokens += reply.inputTokens;
    end.outputTokens += reply.outputTokens;
    const cost = tokenCost(model.model, reply.inputTokens, reply.outputTokens);
    end.cost += cost;
    store.getState().recordSpend(employeeId, cost, reply.inputTokens + reply.outputTokens);

    if (reply.toolCalls.length === 0) {
      end.replyText = reply.text;
      end.reason = { kind: "reply" };
      return end;
    }
    conversation.push({ role: "assistant", text: reply.text, toolCalls: reply.toolCalls });
    const results: ToolResult[] = [];
    for (const call of reply.toolCalls) {
      results.push({ callId: call.id, name: call.name, content: await runToolCall(turn, call, employee) });
    }
    conversation.push({ role: "toolResults", results });
    if (reply.text !== "") end.replyText = reply.text;
  }
  return end;
}

/** One tool call of a reply; a call after Stop or a company switch is not run. */
async function runToolCall(turn: Turn, call: { id: string; name: string; args: Record<string, unknown> }, fallback: EmployeeRecord): Promise<string> {
  if (!bound(turn)) return SWITCHED_TEXT;
  if (cancelled(turn)) return STOPPED_TEXT;
  const caller = findEmployee(turn.store.getState().data, turn.employeeId) ?? fallback;
  const result = await dispatchToolCall(turn.store, call, caller, turn.depth, {
    taskId: turn.taskId,
    reviewingTaskId: turn.reviewingTaskId,
    reviewRound: turn.reviewRound,
    companyId: turn.companyId,
  });
  if (bound(turn)) {
    turn.store.getState().log("tool", turn.employeeId, activityLine(turn.store, `${turn.name} used ${call.name}: `, result));
  }
  return cutToolResult(result);
}

function finishRun(turn: Turn, end: RunEnd): TurnOutcome {
  if (end.abandoned || !bound(turn)) return { status: "abandoned" };
  const s = turn.store.getState();
  if (end.stopped) {
    systemMessage(turn, end.replyText !== "" ? `${STOP_NOTICE}\n\nLast progress: ${end.replyText}` : STOP_NOTICE);
    if (turn.taskId) s.recordChange(turn.taskId, turn.name, CANCELLED_CHANGE);
    return { status: "stopped" };
  }
  const text = closingText(end.reason, end.replyText, turn.name);
  s.appendMessage(turn.employeeId, {
    id: newID(),
    role: "assistant",
    text,
    date: now(turn.store).toISOString(),
    inputTokens: end.inputTokens,
    outputTokens: end.outputTokens,
    cost: end.cost,
  });
  s.log(
    "message",
    turn.employeeId,
    `${turn.name} replied (${end.inputTokens + end.outputTokens} tokens, $${end.cost.toFixed(4)})`,
  );
  return { status: "replied", reply: text };
}

/** Ends a failed run: a rate limit pauses the employee for an hour, anything else is shown as it is. */
function reportTurnError(turn: Turn, error: unknown): TurnOutcome {
  const s = turn.store.getState();
  const message = redact(s.data, errorText(error));
  if (!(error instanceof ProviderError && error.kind === "rateLimited")) {
    systemMessage(turn, message, true);
    return { status: "failed" };
  }
  const until = new Date(now(turn.store).getTime() + RATE_LIMIT_PAUSE_MS);
  const when = localTimeOfDay(until);
  const employee = findEmployee(s.data, turn.employeeId);
  // Only task work resumes by itself. A chat or review turn keeps whatever task
  // was parked before: a review is not repeated, and forgetting the parked task
  // would leave it waiting for good.
  const workTask = turn.reviewingTaskId ? null : turn.taskId;
  const pending = workTask ?? employee?.pendingTaskID ?? null;
  s.setRateLimited(turn.employeeId, until.toISOString(), pending);
  const resuming = findTaskById(turn.store.getState().data, pending);
  systemMessage(
    turn,
    `${message}\n\n⏳ ${turn.name} will retry automatically after ${when} when the window resets.` +
      (resuming ? ` Task “${resuming.title}” will resume.` : ""),
    true,
  );
  if (turn.taskId) {
    turn.store
      .getState()
      .recordChange(
        turn.taskId,
        turn.name,
        workTask ? `Paused by rate limit — auto-retry scheduled for ${when}` : `Paused by rate limit until ${when}`,
      );
  }
  return { status: "rateLimited" };
}
