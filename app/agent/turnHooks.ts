// The agent turn's part of the company store's hooks: the store's chat action
// runs turns, and Stop cancels them, without the store importing the agent.
import type { StoreHooks } from "../store/hooks";
import { cancelAgentTurn, runAgentTurn } from "./turn";

export const turnHooks: Pick<StoreHooks, "runAgentTurn" | "cancelAgentTurn"> = {
  runAgentTurn: async (store, employeeId, text, options) => {
    await runAgentTurn(store, employeeId, text, options);
  },
  cancelAgentTurn,
};
