// The workflow actions built in their own modules: reviews and approvals,
// recurring tasks, employees and chats, skills and memory notes.
import { createEmployeeActions } from "./employeeActions";
import { createReviewActions } from "./reviewActions";
import { createScheduleActions } from "./scheduleActions";
import { createSkillActions } from "./skillActions";
import type { ActionName, CompanyStoreActions, GetState, SetState, StoreEnv } from "./storeTypes";
import type { CoreActionName } from "./coreActions";
import type { RegistryActionName } from "./registryActions";
import type { TaskActionName } from "./taskActions";

export type WorkflowActionName = Exclude<ActionName, CoreActionName | TaskActionName | RegistryActionName>;

export function createWorkflowActions(set: SetState, get: GetState, env: StoreEnv): Pick<CompanyStoreActions, WorkflowActionName> {
  return {
    ...createReviewActions(set, get, env),
    ...createScheduleActions(set, get, env),
    ...createEmployeeActions(set, get, env),
    ...createSkillActions(set, get, env),
  };
}
