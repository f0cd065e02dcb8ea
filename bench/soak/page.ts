// The soak's work without the window: the company store, the agent and the
// model client in Node on the Node platform, the same owner (work.mjs) and the
// same model (responder.mjs) as in the real binary. After every few rounds of
// work, with every employee idle, the heap is measured after a full
// collection beside the size of the company's data: what the store, the
// agent and the providers keep per turn shows as heap growing faster than
// the data.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { installConnectorRuntime } from "../../app/agent/connectorSeam";
import { turnHooks } from "../../app/agent/turnHooks";
import { workHooks } from "../../app/agent/workHooks";
import { overrideBuildSettings } from "../../app/buildSettings";
import { connectorHooks, connectorRuntimeFor } from "../../app/connectors";
import { notifyHooks } from "../../app/notify";
import { installPlatform } from "../../app/platform";
import { createNodePlatform } from "../../app/platform/node";
import { companyFilesOf, createCompanyStore } from "../../app/store/companyStore";
import { emptyCompanyData, type CompanyData } from "../../app/store/model";
import type { StoreApi } from "../../app/store/storeTypes";
import { startFakeProvider, type FakeStep, type RecordedRequest } from "../../tests/fixtures/fakeProvider";
// @ts-expect-error plain JavaScript modules shared with the run in the binary
import { answer } from "./responder.mjs";
// @ts-expect-error plain JavaScript modules shared with the run in the binary
import { feed, setupCompany } from "./work.mjs";
import { openWindow } from "./window";

export interface PageEnd {
  samples: PageSample[];
  /** The heap once the store's data has been replaced by a copy read from its JSON. */
  copyMB: number;
  /** The heap once the store holds an empty company. */
  emptyMB: number;
  /** The heap before any work, the company set up. */
  startMB: number;
  /** Whether the replaced data was collected. */
  released: boolean;
}

export interface PageSample {
  round: number;
  /** Elements in the window's document (with the views shown). */
  elements: number;
  tasks: number;
  done: number;
  requests: number;
  dataMB: number;
  heapMB: number;
}

const COMPANY = "soak-page";

function heapMB(): number {
  const gc = (globalThis as { gc?: () => void }).gc;
  gc?.();
  gc?.();
  return process.memoryUsage().heapUsed / 1048576;
}

/** The heap after a full collection, once this turn of the event loop (and its frames) is over. */
async function collectedMB(): Promise<number> {
  await new Promise((resolve) => setImmediate(resolve));
  return heapMB();
}

/** Puts `data` in the store; the old data is watched from here so no frame of the caller holds it. */
function replaceData(store: StoreApi, data: CompanyData): WeakRef<CompanyData> {
  const old = new WeakRef(store.getState().data);
  store.setState({ data });
  return old;
}

/**
 * Until the round's work is over: no task waiting or in progress, nobody
 * busy, no queue, and no model request for a moment (a triage or the copy of
 * a review's files runs before its employee shows as busy).
 */
async function settled(store: StoreApi, requestCount: () => number): Promise<void> {
  let quietSince = -1;
  let seen = -1;
  for (;;) {
    const s = store.getState();
    const working =
      s.data.tasks.some((t) => t.status === "backlog" || t.status === "inProgress") ||
      Object.values(s.busy).some(Boolean) ||
      Object.values(s.reviewQueue).some((q) => q.length > 0) ||
      Object.values(s.workQueue).some((q) => q.length > 0);
    const count = requestCount();
    if (working || count !== seen) {
      seen = count;
      quietSince = -1;
    } else if (quietSince < 0) {
      quietSince = Date.now();
    } else if (Date.now() - quietSince >= 150) {
      return;
    }
    await sleep(10);
  }
}

export interface PageSoakOptions {
  /** Show the window's views (in jsdom; the caller sets up its globals): the dashboard, then the task board. */
  views?: boolean;
  /**
   * Called once the company is set up, again once the work is over, and last
   * with the company's data emptied, all idle: for heap snapshots.
   */
  onIdle?: (when: "start" | "end" | "empty") => void | Promise<void>;
}

/** `rounds` rounds of work for `employees` employees and a reviewer; a sample every `every` rounds. */
export async function runPageSoak(
  rounds: number,
  employees: number,
  every: number,
  onSample: (s: PageSample) => void,
  options: PageSoakOptions = {},
): Promise<PageEnd> {
  const root = await mkdtemp(join(tmpdir(), "ormex-soak-page-"));
  const platform = createNodePlatform({ root });
  installPlatform(platform); // the model client's fetch goes through the installed platform
  const fake = await startFakeProvider();
  let requests = 0;
  fake.setFallback({ respond: (request: RecordedRequest) => (requests++, answer(request) as FakeStep) });
  overrideBuildSettings(fake.buildSettings()); // the employees on Anthropic reach the fake too
  // The hooks of the window (main.tsx), so what they keep per turn shows here.
  const store = createCompanyStore({ platform, hooks: { ...turnHooks, ...workHooks, ...notifyHooks, ...connectorHooks } });
  installConnectorRuntime(connectorRuntimeFor(store));
  const files = companyFilesOf(store);
  files.setCurrentCompanyId(COMPANY);
  await files.ensureFolder(files.companyFolderPath(COMPANY));
  store.setState({ data: emptyCompanyData(), companyId: COMPANY, ready: true });
  setupCompany(store.getState(), fake.ollamaBaseURL, employees);
  const window = options.views ? await openWindow(store) : null;
  await files.flush();

  const samples: PageSample[] = [];
  await options.onIdle?.("start");
  const startMB = await collectedMB();
  let copyMB = NaN;
  let emptyMB = NaN;
  let released = false;
  try {
    for (let round = 1; round <= rounds; round++) {
      // Called once the last round has settled: a task still in review then waits for the owner.
      if (round === Math.ceil(rounds / 2)) await window?.show("tasks");
      feed(store.getState(), employees, round % 2 === 0, round, 0);
      await settled(store, () => requests);
      fake.requests.splice(0); // the fake keeps every request; the soak needs none
      if (round % every === 0) {
        await files.flush(); // a save on its way holds the data's text
        const sample = {
          round,
          elements: window?.elements() ?? 0,
          tasks: store.getState().data.tasks.length,
          done: store.getState().data.tasks.filter((t) => t.status === "done").length,
          requests,
          dataMB: JSON.stringify(store.getState().data).length / 1048576,
          heapMB: await collectedMB(),
        };
        samples.push(sample);
        onSample(sample);
      }
    }
    await files.flush();
    await options.onIdle?.("end");
    await collectedMB();
    // Whatever still holds old states (closures, listeners, per-request maps)
    // keeps the replaced data alive beside its copy.
    const replaced = replaceData(store, JSON.parse(JSON.stringify(store.getState().data)));
    copyMB = await collectedMB();
    released = replaced.deref() === undefined;
    replaceData(store, emptyCompanyData());
    emptyMB = await collectedMB();
    await options.onIdle?.("empty");
  } finally {
    await window?.close();
    overrideBuildSettings(null);
    await fake.close();
    // The save the emptied company scheduled would write into the folder being removed.
    await files.flush().catch(() => undefined);
    await rm(root, { recursive: true, force: true });
  }
  return { samples, copyMB, emptyMB, startMB, released };
}
