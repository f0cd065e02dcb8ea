// What the sign-in and the token refresh need from the connector layer: the
// connector as stored now, changes bound to the company the work began for,
// and the host's services.
import type { ConnectorRecord } from "../../store/model";
import type { FetchFn } from "../httpSession";
import type { ConnectorStatus } from "../statusStore";

export interface OAuthContext {
  /** The connector as stored now in the company the work began for; undefined when gone or switched away. */
  find(connectorId: string): ConnectorRecord | undefined;
  /** Merges fields into the stored connector (and saves); nothing when it is gone or the company changed. */
  patch(connectorId: string, fields: Partial<ConnectorRecord>): void;
  setStatus(connectorId: string, status: ConnectorStatus): void;
  /** Forgets the cached remote session, so the next request starts one with the new token. */
  dropSession(connectorId: string): void;
  /** An activity line of kind "message" without employee. */
  log(text: string): void;
  fetch: FetchFn;
  invoke<T = unknown>(cmd: string, args: Record<string, unknown>): Promise<T>;
  /** Opens an address in the default browser; never fails. */
  openInBrowser(url: string): Promise<void>;
  now(): Date;
  /** The product web site's base address (client-ID metadata document, registration). */
  productSiteURL(): string;
}
