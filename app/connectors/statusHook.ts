// Reading a connector's live status in a view: re-renders when that
// connector's entry changes, not when another one does.
import { useSyncExternalStore } from "react";

import { IDLE_STATUS, type ConnectorStatus, type ConnectorStatusStore } from "./statusStore";

export function useConnectorStatus(statusStore: ConnectorStatusStore, connectorId: string): ConnectorStatus {
  const read = () => statusStore.getState().status[connectorId] ?? IDLE_STATUS;
  return useSyncExternalStore(statusStore.subscribe, read, read);
}
