// How an employee starts on a task: the task moves to In Progress, an
// employee with tier routing has its main model rate the task first so that
// easy and medium work runs on cheaper models, and then the employee's turn
// runs on the task's work prompt.
import { providerInfo } from "../providers/catalogue";
import type { ModelChoice, TurnOptions } from "../store/hooks";
import type { EmployeeRecord, TaskRecord } from "../store/model";
import type { StoreApi } from "../store/storeTypes";
import {
  RATE_COMPLEXITY_TOOL,
  TRIAGE_SYSTEM_PROMPT,
  complexityNote,
  parseComplexityReply,
  triageUserMessage,
  type ComplexityLevel,
} from "./complexity";
import { pickBackupLightTier, pickBackupMediumTier, pickBackupModel, pickLightTier, pickMediumTier } from "./modelTiers";
import { callModelOnce } from "./oneShotCall";
import { findEmployee, findTaskById, isStillCompany, taskKeyOf } from "./storeAccess";
import { runAgentTurn } from "./turn";
import { buildWorkPrompt } from "./workPrompt";

export const STARTED_CHANGE = "Started working — moved to In Progress";

/**
 * The level the employee's main model gives the task; "complex" whenever the
 * call fails or names no level, which keeps the task on the main model.
 * Never fails.
 */
export async function triageComplexity(
  store: StoreApi,
  task: Pick<TaskRecord, "title" | "details">,
  employee: EmployeeRecord,
  companyId = store.getState().companyId,
): Promise<ComplexityLevel> {
  try {
    const reply = await callModelOnce(store, {
      companyId,
      employeeId: employee.id,
      model: { provider: employee.provider, model: employee.modelID },
      system: TRIAGE_SYSTEM_PROMPT,
      user: triageUserMessage(task),
      tools: [RATE_COMPLEXITY_TOOL],
    });
    return reply ? parseComplexityReply(reply) : "complex";
  } catch {
    return "complex";
  }
}

/** The model a triaged task runs on and its failover; no override means the main model. */
export interface TierRoute {
  override: ModelChoice | null;
  backup: ModelChoice | null;
}

/** Which model works a task of this level, and which one it fails over to. */
export function routeForLevel(employee: EmployeeRecord, level: ComplexityLevel): TierRoute {
  const plainBackup = pickBackupModel(employee);
  switch (level) {
    case "easy":
      return { override: pickLightTier(employee), backup: pickBackupLightTier(employee) ?? plainBackup };
    case "medium":
      return { override: pickMediumTier(employee), backup: pickBackupMediumTier(employee) ?? plainBackup };
    case "complex":
      return { override: null, backup: plainBackup };
  }
}

/** "Complexity triaged as <level> — working with <short name>/<model>". */
export function triageChange(employee: EmployeeRecord, level: ComplexityLevel, override: ModelChoice | null): string {
  const used = override ?? { provider: employee.provider, model: employee.modelID };
  const short = providerInfo(used.provider)?.shortName ?? String(used.provider);
  return `Complexity triaged as ${level} — working with ${short}/${used.model}`;
}

/**
 * Starts the employee's work on the task and completes when the task's turn
 * has ended. Called by the store once it made sure that the task may start
 * and that the employee is free.
 */
export async function runTask(store: StoreApi, taskId: string, employeeId: string): Promise<void> {
  const start = store.getState();
  const task = findTaskById(start.data, taskId);
  const employee = findEmployee(start.data, employeeId);
  if (!task || !employee) return;
  const companyId = start.companyId;

  if (task.status !== "inProgress") start.changeTaskStatus(task.id, "inProgress", employee.name, STARTED_CHANGE);

  const options: TurnOptions = { taskId: task.id, backup: pickBackupModel(employee) };
  let note = "";

  if (employee.routingEnabled) {
    const level = await triageComplexity(store, task, employee, companyId);
    if (!isStillCompany(store, companyId)) return;
    const after = store.getState();
    // Deleted while it was being rated: there is nothing left to work on.
    if (!findTaskById(after.data, task.id)) return;
    const route = routeForLevel(employee, level);
    if (route.override) {
      options.providerOverride = route.override.provider;
      options.modelOverride = route.override.model;
    }
    options.backup = route.backup;
    note = complexityNote(level);
    after.recordChange(task.id, employee.name, triageChange(employee, level, route.override));
    // Another turn of the employee began while the triage ran: queue behind it.
    // The task is rated afresh when it leaves the queue.
    if (store.getState().busy[employee.id]) {
      store.getState().startWorkIfPossible(task.id);
      return;
    }
  }

  const data = store.getState().data;
  const prompt = buildWorkPrompt({
    taskKey: taskKeyOf(task, data.projects),
    task,
    project: task.projectID ? data.projects.find((p) => p.id === task.projectID) : null,
    parent: task.parentTaskID ? data.tasks.find((t) => t.id === task.parentTaskID) : null,
    complexityNote: note,
  });
  await runAgentTurn(store, employee.id, prompt, options);
}
