// Executes one tool call of an employee's model and returns the text that goes
// back to the model. Refusals and misses are answers, not errors: the model
// reads them and decides what to do next. Company data changes only through
// store actions.
import type { ToolCall } from "../providers/types";
import type { EmployeeRecord } from "../store/model";
import { isStillCompany } from "../store/binding";
import type { StoreApi } from "../store/storeTypes";
import { checkArgs, readArgs } from "./toolArgs";
import { builtinTool } from "./toolCatalogue";
import { SWITCHED_TEXT, type DispatchOptions, type ToolContext, type ToolHandler } from "./tools/context";
import { connectorEntry, runConnectorTool } from "./tools/connectorTool";
import { markSkillUsed, remember, saveSkill } from "./tools/memoryTools";
import { approveTask, requestChanges, reviewGate } from "./tools/reviewTools";
import { createRecurringTask } from "./tools/scheduleTool";
import {
  addTaskComment,
  assignTask,
  attachFileToTask,
  createSubtask,
  createTask,
  listTasks,
  requestHumanInput,
  updateTaskStatus,
} from "./tools/taskTools";
import { createEmployee, listEmployees, messageEmployee } from "./tools/teamTools";
import { filesGate, listFiles, readFile, runCommand, shellGate, writeFile } from "./tools/workspaceTools";

export type { DispatchOptions } from "./tools/context";

interface Route {
  /** A refusal that comes before the arguments are looked at (permission, no review). */
  gate?: (ctx: ToolContext) => string | null;
  run: ToolHandler;
}

const ROUTES: Record<string, Route> = {
  write_file: { gate: filesGate, run: writeFile },
  read_file: { gate: filesGate, run: readFile },
  list_files: { gate: filesGate, run: listFiles },
  run_command: { gate: shellGate, run: runCommand },
  list_tasks: { run: listTasks },
  create_task: { run: createTask },
  create_subtask: { run: createSubtask },
  assign_task: { run: assignTask },
  update_task_status: { run: updateTaskStatus },
  add_task_comment: { run: addTaskComment },
  attach_file_to_task: { run: attachFileToTask },
  request_human_input: { run: requestHumanInput },
  list_employees: { run: listEmployees },
  create_employee: { run: createEmployee },
  message_employee: { run: messageEmployee },
  save_skill: { run: saveSkill },
  mark_skill_used: { run: markSkillUsed },
  remember: { run: remember },
  create_recurring_task: { run: createRecurringTask },
  approve_task: { gate: reviewGate, run: approveTask },
  request_changes: { gate: reviewGate, run: requestChanges },
};

/**
 * Runs one tool call for `caller` (read afresh for this call) at message
 * depth `depth`. A call made after the window switched to another company
 * runs nothing. Errors a tool does not turn into text (a write the file
 * service refuses) propagate and end the turn.
 */
export async function dispatchToolCall(
  store: StoreApi,
  call: ToolCall,
  caller: EmployeeRecord,
  depth = 0,
  options: DispatchOptions = {},
): Promise<string> {
  const companyId = options.companyId ?? store.getState().companyId;
  if (!isStillCompany(store, companyId)) return SWITCHED_TEXT;
  const ctx: ToolContext = { store, call, caller, depth, options, companyId, args: readArgs(call.args) };

  const route = ROUTES[call.name];
  if (route) {
    const refused = route.gate?.(ctx);
    if (refused) return refused;
    const checked = checkArgs(builtinTool(call.name)!, call.args);
    if (!checked.ok) return checked.error;
    return route.run({ ...ctx, args: checked.args });
  }
  const entry = connectorEntry(ctx);
  if (entry) return runConnectorTool(ctx, entry);
  return `Unknown tool: ${call.name}`;
}
