// Installs the agent turn into the company store's seam: the store's chat
// action runs turns, and Stop cancels them, without the store importing the agent.
import { installStoreHooks } from "../store/hooks";
import { cancelAgentTurn, runAgentTurn } from "./turn";

export function installTurnHooks(): void {
  installStoreHooks({
    runAgentTurn: async (store, employeeId, text, options) => {
      await runAgentTurn(store, employeeId, text, options);
    },
    cancelAgentTurn,
  });
}
