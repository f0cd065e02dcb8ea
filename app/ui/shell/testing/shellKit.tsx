// Test kit of the shell's views: stores standing for windows on one Node host,
// timers that end with the test, and a loopback product site whose version
// feed each test sets.
import { createServer, type IncomingHttpHeaders, type Server } from "node:http";
import type { AddressInfo } from "node:net";

import { render, type RenderResult } from "@testing-library/react";
import type { ReactElement } from "react";

import { overrideBuildSettings } from "../../../buildSettings";
import { installPlatform } from "../../../platform";
import type { NodePlatform } from "../../../platform/node";
import { makeKit, type Kit, type RecordingHooks } from "../../../store/testing/storeKit";
import type { StoreApi, StoreEnvInput, StoreTimers } from "../../../store/storeTypes";
import { TestWindow } from "./testWindow";

/** Real timers whose handles are kept, so that a test leaves none running. */
export function trackedTimers(): StoreTimers & { clearAll(): void } {
  const timeouts = new Set<ReturnType<typeof setTimeout>>();
  const intervals = new Set<ReturnType<typeof setInterval>>();
  return {
    setTimeout(fn, ms) {
      const h = setTimeout(() => {
        timeouts.delete(h);
        fn();
      }, ms);
      timeouts.add(h);
      return h;
    },
    clearTimeout(h) {
      clearTimeout(h as ReturnType<typeof setTimeout>);
      timeouts.delete(h as ReturnType<typeof setTimeout>);
    },
    setInterval(fn, ms) {
      const h = setInterval(fn, ms);
      intervals.add(h);
      return h;
    },
    clearInterval(h) {
      clearInterval(h as ReturnType<typeof setInterval>);
      intervals.delete(h as ReturnType<typeof setInterval>);
    },
    clearAll() {
      for (const h of timeouts) clearTimeout(h);
      for (const h of intervals) clearInterval(h);
      timeouts.clear();
      intervals.clear();
    },
  };
}

export interface FeedAnswer {
  status: number;
  body: string;
}

/** The product site on loopback: answers /version.json with `answer`, records request headers. */
export interface ProductSite {
  url: string;
  answer: FeedAnswer;
  requests: Array<{ path: string; headers: IncomingHttpHeaders }>;
  close(): Promise<void>;
}

export async function startProductSite(): Promise<ProductSite> {
  const site: Omit<ProductSite, "url" | "close"> = { answer: { status: 404, body: "not found" }, requests: [] };
  const server: Server = createServer((req, res) => {
    site.requests.push({ path: req.url ?? "", headers: req.headers });
    if (req.url !== "/version.json") {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(site.answer.status, { "content-type": "application/json" }).end(site.answer.body);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  overrideBuildSettings({ productSiteURL: url });
  return Object.assign(site, {
    url,
    close: async () => {
      overrideBuildSettings(null);
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  }) as ProductSite;
}

export interface ShellWindow {
  store: StoreApi;
  platform: NodePlatform;
  hooks: RecordingHooks;
  label: string;
}

export interface ShellKit {
  kit: Kit;
  /** A window's store; a company window takes its company from `company`. */
  window(label?: string, opts?: Partial<StoreEnvInput> & { company?: string }): ShellWindow;
  /** Renders a view inside the window's store. */
  render(w: ShellWindow, ui: ReactElement): RenderResult;
  dispose(): Promise<void>;
}

export async function makeShellKit(): Promise<ShellKit> {
  const kit = await makeKit();
  installPlatform(kit.platform);
  const timers = trackedTimers();
  return {
    kit,
    window(label = "main", opts = {}) {
      const { company, ...input } = opts;
      const locationSearch = () => (company ? `?company=${company}` : "");
      const w = kit.window({ label, timers, locationSearch, ...input });
      return { ...w, label };
    },
    render(w, ui) {
      return render(<TestWindow store={w.store}>{ui}</TestWindow>);
    },
    async dispose() {
      timers.clearAll();
      await kit.dispose();
    },
  };
}
