import type { ConnectorRecord } from "../../store/model";
import { useWindowStoreApi } from "../shell";

/**
 * A change of one connector from the Connectors page: applied to the record as
 * the store holds it at that moment (a listing may have stored tools or a
 * sign-in meanwhile) and stored whole through updateConnector.
 */
export function useConnectorChange(connectorId: string) {
  const store = useWindowStoreApi();
  return (change: (current: ConnectorRecord) => Partial<ConnectorRecord>) => {
    const current = store.getState().data.connectors.find((c) => c.id === connectorId);
    if (current) store.getState().updateConnector({ ...current, ...change(current) });
  };
}
