// The screens' test kit: real stores on the Node platform (temporary data
// folder, dialogs answered from a queue) shown inside a window's store
// provider, record builders, and for the shell, timers that end with the test
// and a loopback product site whose version feed each test sets.
import type { IncomingHttpHeaders } from "node:http";

import { act, render, type RenderResult } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";

import { startLoopbackServer } from "../../../tests/fixtures/loopbackServer";
import { overrideBuildSettings } from "../../buildSettings";
import { installPlatform } from "../../platform";
import type { NodePlatform } from "../../platform/node";
import { newID, newTask, taskStateLabels, type CompanyData, type ProjectRecord, type TaskRecord } from "../../store/model";
import type { StoreApi, StoreEnvInput, StoreTimers } from "../../store/storeTypes";
import { employee, makeKit, seed, type Kit, type RecordingHooks } from "../../store/testing/storeKit";
import { WindowStoreProvider } from "../shell/window";
import { FixedListViewport } from "../shell/windowedList";

export { employee };

// ---- The window a view renders in ----------------------------------------------

/** A window's visible size in the tests: about a screenful of rows of every windowed list (jsdom lays out nothing). */
export const TEST_LIST_VIEWPORT = { width: 1000, height: 800 };

export function TestWindow({ store, children }: { store: StoreApi; children?: ReactNode }) {
  return (
    <WindowStoreProvider store={store}>
      <FixedListViewport rect={TEST_LIST_VIEWPORT}>{children}</FixedListViewport>
    </WindowStoreProvider>
  );
}

export interface ScreenWindow {
  store: StoreApi;
  hooks: RecordingHooks;
  platform: NodePlatform;
  /** Renders a view against this window's store (its rerender keeps the store). */
  show(view: ReactElement): RenderResult;
  data(): CompanyData;
  task(id: string): TaskRecord | undefined;
  /** Queues the answers of the next dialogs (ask: boolean; open/save: a path or null). */
  answer(...answers: Array<boolean | string | null>): void;
  /** The texts of the dialogs shown, by kind. */
  dialogs(kind?: "ask" | "message" | "open" | "save"): string[];
  /** An absolute path in the test's own folder (picked in dialogs). */
  path(name: string): string;
}

function openWindow(kit: Kit, data: Partial<CompanyData>, env: Partial<StoreEnvInput> = {}): ScreenWindow {
  const w = kit.window(env);
  seed(w.store, data);
  return {
    ...w,
    show: (view) => render(view, { wrapper: ({ children }) => <TestWindow store={w.store}>{children}</TestWindow> }),
    data: () => w.store.getState().data,
    task: (id) => w.store.getState().data.tasks.find((t) => t.id === id),
    answer: (...answers) => w.platform.host.dialogAnswers.push(...answers),
    dialogs: (kind) =>
      w.platform.host.dialogCalls
        .filter((c) => kind === undefined || c.kind === kind)
        .map((c) => ("text" in c ? c.text : (c.defaultPath ?? ""))),
    path: (name) => `${kit.root}/${name}`,
  };
}

/** A data folder in which each `open` is a window showing the given company. */
export async function screenKit(): Promise<{ kit: Kit; open(data: Partial<CompanyData>, env?: Partial<StoreEnvInput>): ScreenWindow }> {
  const kit = await makeKit();
  return { kit, open: (data, env) => openWindow(kit, data, env) };
}

export interface TeamKit extends ScreenWindow {
  kit: Kit;
  dispose(): Promise<void>;
}

/** One window showing `data`, whose platform is the one the views reach. */
export async function teamKit(data: Partial<CompanyData> = {}, env: Partial<StoreEnvInput> = {}): Promise<TeamKit> {
  const kit = await makeKit();
  const w = openWindow(kit, data, env);
  installPlatform(w.platform);
  return { ...w, kit, dispose: () => kit.dispose() };
}

/** Runs a change of the store as the application would (outside a view's event), letting views re-render. */
export function inStore(change: () => void): void {
  act(change);
}

/** Lets pending promises (dialog answers, file reads) settle inside act. */
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) {
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
  }
}

// ---- Records ---------------------------------------------------------------------

let counter = 0;

export function task(title: string, over: Partial<TaskRecord> = {}): TaskRecord {
  counter++;
  return {
    ...newTask(title, "", new Date("2026-01-01T00:00:00.000Z")),
    id: `task-${counter}-${title.toLowerCase().replace(/\W+/g, "-")}`,
    number: counter,
    ...over,
  };
}

export function project(name: string, over: Partial<ProjectRecord> = {}): ProjectRecord {
  return {
    id: `prj-${name.toLowerCase().replace(/\W+/g, "-")}`,
    name,
    goal: "",
    code: name.toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, 3) || "PRJ",
    paused: false,
    readme: "",
    createdAt: "2026-01-01T00:00:00.000Z",
    ...over,
  };
}

export function comment(author: string, text: string, date = "2026-01-02T00:00:00.000Z") {
  return { id: newID(), author, text, date };
}

export function statusChange(from: TaskRecord["status"], to: TaskRecord["status"]) {
  return { id: newID(), author: "You", change: `Moved to ${taskStateLabels[to]}`, date: "2026-01-02T00:00:00.000Z", fromStatus: from, toStatus: to };
}

// ---- The shell -------------------------------------------------------------------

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
  const server = await startLoopbackServer((req, res) => {
    site.requests.push({ path: req.url ?? "", headers: req.headers });
    if (req.url !== "/version.json") {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(site.answer.status, { "content-type": "application/json" }).end(site.answer.body);
  });
  overrideBuildSettings({ productSiteURL: server.url });
  return Object.assign(site, {
    url: server.url,
    close: async () => {
      overrideBuildSettings(null);
      await server.close();
    },
  });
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
