// The live connection status of each connector, in memory only, in an
// observable store of its own so that views re-render when it changes.
import { createObservableStore } from "../store/observable";
import type { ObservableStore } from "../store/storeTypes";

export type ConnectorStatusKind = "idle" | "connecting" | "connected" | "needsSignIn" | "signingIn" | "error";

export interface ConnectorStatus {
  kind: ConnectorStatusKind;
  /** "connected" only: the number of listed tools. */
  tools?: number;
  /** "error" only: the failure's text. */
  message?: string;
}

export interface ConnectorStatusState {
  status: Record<string, ConnectorStatus>;
  set(connectorId: string, status: ConnectorStatus): void;
}

export type ConnectorStatusStore = ObservableStore<ConnectorStatusState>;

export const IDLE_STATUS: ConnectorStatus = Object.freeze({ kind: "idle" });

export function createConnectorStatusStore(): ConnectorStatusStore {
  return createObservableStore<ConnectorStatusState>((set) => ({
    status: {},
    set(connectorId, status) {
      set((s) => ({ status: { ...s.status, [connectorId]: status } }));
    },
  }));
}

export function connectorStatusText(status: ConnectorStatus): string {
  switch (status.kind) {
    case "idle":
      return "Not connected yet";
    case "connecting":
      return "Connecting…";
    case "connected": {
      const n = status.tools ?? 0;
      return `Connected · ${n} ${n === 1 ? "tool" : "tools"}`;
    }
    case "needsSignIn":
      return "Needs sign-in";
    case "signingIn":
      return "Waiting for browser sign-in…";
    case "error":
      return `Error: ${status.message ?? ""}`;
    default:
      return "Not connected yet";
  }
}
