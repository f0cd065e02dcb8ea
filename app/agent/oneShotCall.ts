// One model call outside any turn (complexity triage, starter skills, README
// refresh): no chat message, no activity line, no busy flag, no cancel
// signal; only its cost is recorded, at once, like every model call.
import { callModel } from "../providers/client";
import { tokenCost } from "../providers/prices";
import type { ModelReply, ToolDefinition } from "../providers/types";
import type { ModelChoice } from "../store/hooks";
import type { StoreApi } from "../store/storeTypes";
import { isStillCompany } from "./storeAccess";

export interface OneShotRequest {
  /** The company the work began in: nothing is recorded or applied once the window shows another. */
  companyId: string;
  /** Whose month the cost is added to. */
  employeeId: string;
  model: ModelChoice;
  system: string;
  user: string;
  tools?: readonly ToolDefinition[];
}

/**
 * The reply, or null when the window has moved on to another company while
 * the call ran (the spend then belongs to no company shown here and is
 * dropped). Throws what the model client throws.
 */
export async function callModelOnce(store: StoreApi, req: OneShotRequest): Promise<ModelReply | null> {
  const settings = store.getState().data.settings;
  const reply = await callModel(req.model.provider, req.model.model, settings, req.system, [{ role: "user", text: req.user }], req.tools ?? []);
  if (!isStillCompany(store, req.companyId)) return null;
  store
    .getState()
    .recordSpend(req.employeeId, tokenCost(req.model.model, reply.inputTokens, reply.outputTokens), reply.inputTokens + reply.outputTokens);
  return reply;
}
