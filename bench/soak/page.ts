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

import { installTurnHooks } from "../../app/agent/turnHooks";
import { installWorkHooks } from "../../app/agent/workHooks";
import { installPlatform } from "../../app/platform";
import { createNodePlatform } from "../../app/platform/node";
import { companyFilesOf, createCompanyStore } from "../../app/store/companyStore";
import { emptyCompanyData } from "../../app/store/model";
import type { StoreApi } from "../../app/store/storeTypes";
import { startFakeProvider, type FakeStep, type RecordedRequest } from "../../tests/fixtures/fakeProvider";
// @ts-expect-error plain JavaScript modules shared with the run in the binary
import { answer } from "./responder.mjs";
// @ts-expect-error plain JavaScript modules shared with the run in the binary
import { feed, setupCompany } from "./work.mjs";

export interface PageSample {
  round: number;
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

/** `rounds` rounds of work for `employees` employees and a reviewer; a sample every `every` rounds. */
export async function runPageSoak(rounds: number, employees: number, every: number, onSample: (s: PageSample) => void): Promise<PageSample[]> {
  const root = await mkdtemp(join(tmpdir(), "ormex-soak-page-"));
  installPlatform(createNodePlatform({ root }));
  installTurnHooks();
  installWorkHooks();
  const fake = await startFakeProvider();
  let requests = 0;
  fake.setFallback({ respond: (request: RecordedRequest) => (requests++, answer(request) as FakeStep) });
  const store = createCompanyStore();
  const files = companyFilesOf(store);
  files.setCurrentCompanyId(COMPANY);
  await files.ensureFolder(files.companyFolderPath(COMPANY));
  store.setState({ data: emptyCompanyData(), companyId: COMPANY, ready: true });
  setupCompany(store.getState(), fake.ollamaBaseURL, employees);

  const samples: PageSample[] = [];
  try {
    for (let round = 1; round <= rounds; round++) {
      // Called once the last round has settled: a task still in review then waits for the owner.
      feed(store.getState(), employees, round % 2 === 0, round, 0);
      await settled(store, () => requests);
      fake.requests.splice(0); // the fake keeps every request; the soak needs none
      if (round % every === 0) {
        const sample = {
          round,
          tasks: store.getState().data.tasks.length,
          done: store.getState().data.tasks.filter((t) => t.status === "done").length,
          requests,
          dataMB: JSON.stringify(store.getState().data).length / 1048576,
          heapMB: heapMB(),
        };
        samples.push(sample);
        onSample(sample);
      }
    }
    await files.flush();
  } finally {
    await fake.close();
    await rm(root, { recursive: true, force: true });
  }
  return samples;
}
