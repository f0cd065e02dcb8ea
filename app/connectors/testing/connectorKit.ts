// Test kit for the connector layer: a company store on the Node platform in a
// temporary folder, the host's local-server and sign-in listener commands
// ported to Node (real processes, real loopback sockets), and a stand-in
// browser that follows the sign-in redirects.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { NodeHost, type NodePlatform } from "../../platform/node";
import { companyFilesOf, createCompanyStore } from "../../store/companyStore";
import { defaultStoreHooks } from "../../store/hooks";
import { emptyCompanyData, type CompanyData, type ConnectorRecord } from "../../store/model";
import type { StoreApi } from "../../store/storeTypes";
import type { ConnectorLayer, ConnectorLayerEnv } from "../connectorLayer";
import { connectorLayerFor, dropConnectorLayer } from "../index";
import { NodeOAuthListener } from "./nodeOAuthListener";
import { NodeStdioHost } from "./nodeStdioHost";

export const COMPANY_ID = "company-a";

/** The browser: what it was asked to open, and how it behaves. */
export interface FakeBrowser {
  opened: string[];
  /** Every address it loaded, redirects included. */
  visits: string[];
  errors: string[];
  /** "follow" loads the address and follows redirects; "ignore" does nothing (the owner walked away). */
  mode: "follow" | "ignore";
  /** Changes the address before it is loaded (a forged or tampered redirect). */
  rewrite?: (url: string) => string;
}

export interface ConnectorKit {
  host: NodeHost;
  platform: NodePlatform;
  store: StoreApi;
  layer: ConnectorLayer;
  stdio: NodeStdioHost;
  oauth: NodeOAuthListener;
  browser: FakeBrowser;
  record(id: string): ConnectorRecord | undefined;
  activity(): string[];
  /** Another window on the same host (its own store and layer). */
  window(data?: Partial<CompanyData>, companyId?: string): { store: StoreApi; layer: ConnectorLayer };
  close(): Promise<void>;
}

async function follow(browser: FakeBrowser, start: string): Promise<void> {
  let url = browser.rewrite ? browser.rewrite(start) : start;
  for (let hop = 0; hop < 10; hop++) {
    browser.visits.push(url);
    const res = await fetch(url, { redirect: "manual" });
    const location = res.headers.get("Location");
    await res.body?.cancel();
    if (res.status < 300 || res.status > 399 || !location) return;
    url = new URL(location, url).toString();
    if (browser.rewrite) url = browser.rewrite(url);
  }
}

export async function makeConnectorKit(
  opts: { data?: Partial<CompanyData>; companyId?: string; env?: Omit<ConnectorLayerEnv, "store" | "openInBrowser"> } = {},
): Promise<ConnectorKit> {
  const root = await mkdtemp(join(tmpdir(), "ormex-connectors-"));
  const host = new NodeHost({ root });
  const platform = host.platformFor("main");
  const stdio = new NodeStdioHost().install(host);
  const oauth = new NodeOAuthListener().install(host);
  const browser: FakeBrowser = { opened: [], visits: [], errors: [], mode: "follow" };
  const openInBrowser = async (url: string) => {
    browser.opened.push(url);
    if (browser.mode === "ignore") return;
    try {
      await follow(browser, url);
    } catch (err) {
      browser.errors.push(String(err));
    }
  };

  const stores: StoreApi[] = [];
  const makeWindow = (label: string, data: Partial<CompanyData> = {}, companyId = COMPANY_ID) => {
    const p = label === "main" ? platform : host.platformFor(label);
    const hooks = { ...defaultStoreHooks(), disconnectConnector: (s: StoreApi, id: string) => connectorLayerFor(s).disconnectConnector(id) };
    const store = createCompanyStore({ platform: p, hooks });
    companyFilesOf(store).setCurrentCompanyId(companyId);
    store.setState({ data: { ...emptyCompanyData(), ...data }, ready: true, companyId });
    const layer = connectorLayerFor(store, { ...opts.env, openInBrowser });
    stores.push(store);
    return { store, layer };
  };
  const main = makeWindow("main", opts.data, opts.companyId);
  let windows = 0;

  return {
    host,
    platform,
    store: main.store,
    layer: main.layer,
    stdio,
    oauth,
    browser,
    record: (id) => main.store.getState().data.connectors.find((c) => c.id === id),
    activity: () => main.store.getState().data.activity.map((a) => a.text),
    window: (data, companyId) => makeWindow(`company-${++windows}`, data, companyId),
    async close() {
      oauth.closeAll();
      await stdio.stopAll();
      for (const s of stores) {
        await companyFilesOf(s).flush().catch(() => undefined);
        dropConnectorLayer(s);
      }
      await rm(root, { recursive: true, force: true });
    },
  };
}

/** Waits until the predicate holds, checking every few milliseconds. */
export async function until(predicate: () => boolean | Promise<boolean>, timeoutMs = 10_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!(await predicate())) {
    if (Date.now() > end) throw new Error("condition not reached in time");
    await new Promise((r) => setTimeout(r, 5));
  }
}
