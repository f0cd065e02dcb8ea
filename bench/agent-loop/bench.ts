// The agent loop's own cost: task turns of 200 iterations (one tool call per
// reply, the fake model answering at once), side by side with plain HTTP round
// trips of the very same requests, in one run; and the heap over many turns.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { runAgentTurn } from "../../app/agent/turn";
import { overrideBuildSettings } from "../../app/buildSettings";
import { installPlatform, platform } from "../../app/platform";
import { createNodePlatform } from "../../app/platform/node";
import { setModelClientDeps } from "../../app/providers/http";
import { companyFilesOf, createCompanyStore } from "../../app/store/companyStore";
import { defaultSettings, emptyCompanyData, newTask, type EmployeeRecord } from "../../app/store/model";
import { connectFakeProvider } from "../../tests/fixtures/provider/remote";

export interface BenchResult {
  turns: number;
  iterations: number;
  turnMs: number;
  rawMs: number;
  heapBeforeMB: number;
  heapAfterMB: number;
  memoryIterations: number;
}

interface Captured {
  url: string;
  headers: Record<string, string>;
  body: string;
}

const COMPANY = "bench-company";
const ITERATIONS_PER_TURN = 200;

function employee(): EmployeeRecord {
  return {
    id: "ada", name: "Ada", title: "Engineer", department: "R&D", emoji: "🧑💼", colorHex: "#5B8DEF", managerID: null,
    provider: "anthropic", modelID: "claude-sonnet-5", persona: "Builds things.", status: "active", allowShell: false,
    allowFiles: true, learningEnabled: true, monthlyBudget: 0, monthlySpend: {}, monthlyTokens: {}, memoryNotes: ["Ship on Mondays."],
    createdAt: new Date().toISOString(),
  };
}

function heapMB(): number {
  (globalThis as { gc?: () => void }).gc?.();
  (globalThis as { gc?: () => void }).gc?.();
  return process.memoryUsage().heapUsed / 1e6;
}

export async function runAgentLoopBench(fakeURL: string, turns = 10, memoryTurns = 50): Promise<BenchResult> {
  const root = await mkdtemp(join(tmpdir(), "ormex-agent-bench-"));
  installPlatform(createNodePlatform({ root }));
  const fake = connectFakeProvider(fakeURL);
  overrideBuildSettings(fake.buildSettings());
  // One tool call in every reply: the turn runs until its cap.
  await fake.setFallback({ kind: "reply", text: "", toolCalls: [{ name: "list_tasks" }], usage: { input: 900, output: 20 } });

  // Every request of the turn is captured on its way out, so the baseline can
  // send exactly the same bytes to the same address.
  let captured: Captured[] = [];
  let capturing = true;
  const platformFetch = (url: string, init: RequestInit) => platform().http.fetch(url, init);
  setModelClientDeps({
    fetch: (url, init) => {
      if (capturing) captured.push({ url, headers: init.headers as Record<string, string>, body: init.body as string });
      return platformFetch(url, init);
    },
  });

  const store = createCompanyStore({ platform: platform() });
  const files = companyFilesOf(store);
  files.setCurrentCompanyId(COMPANY);
  await files.ensureFolder(files.companyFolderPath(COMPANY));
  const tasks = Array.from({ length: 8 }, (_, i) => ({ ...newTask(`Task ${i + 1}`), number: i + 1, assigneeID: "ada" }));
  store.setState({
    data: {
      ...emptyCompanyData(),
      employees: [employee()],
      tasks,
      // 100 × 2 for a task turn: 200 model calls.
      settings: { ...defaultSettings(), anthropicKey: "sk-ant-bench", maxAgentIterations: ITERATIONS_PER_TURN / 2 },
    },
    companyId: COMPANY,
    ready: true,
  });
  const taskId = tasks[0].id;

  const turn = async (): Promise<number> => {
    captured = [];
    const start = performance.now();
    const outcome = await runAgentTurn(store, "ada", "Work on task ORMEX-1.", { taskId });
    const ms = performance.now() - start;
    if (outcome.status !== "replied") throw new Error(`the turn ended ${outcome.status}: ${outcome.reply ?? ""}`);
    if (capturing && captured.length !== ITERATIONS_PER_TURN) throw new Error(`the turn made ${captured.length} calls`);
    await fake.reset();
    await fake.setFallback({ kind: "reply", text: "", toolCalls: [{ name: "list_tasks" }], usage: { input: 900, output: 20 } });
    return ms;
  };
  const replay = async (requests: Captured[]): Promise<number> => {
    const start = performance.now();
    for (const r of requests) {
      const res = await platformFetch(r.url, { method: "POST", headers: r.headers, body: r.body });
      const answer = JSON.parse(await res.text()) as { content?: unknown };
      if (!res.ok || !answer.content) throw new Error(`bad answer ${res.status}`);
    }
    const ms = performance.now() - start;
    await fake.reset();
    await fake.setFallback({ kind: "reply", text: "", toolCalls: [{ name: "list_tasks" }], usage: { input: 900, output: 20 } });
    return ms;
  };

  // Warm-up: connections, JIT.
  for (let i = 0; i < 2; i++) {
    await turn();
    await replay(captured);
  }

  let turnMs = 0;
  let rawMs = 0;
  for (let i = 0; i < turns; i++) {
    // Alternate which side goes first, so drift of the machine falls on both.
    if (i % 2 === 0) {
      turnMs += await turn();
      rawMs += await replay(captured);
    } else {
      const requests = captured;
      rawMs += await replay(requests);
      turnMs += await turn();
    }
  }

  // Memory: many turns of the same employee, 10,000 iterations in all.
  capturing = false;
  captured = [];
  await turn();
  const heapBeforeMB = heapMB();
  for (let i = 0; i < memoryTurns; i++) await turn();
  const heapAfterMB = heapMB();

  await files.flush().catch(() => undefined);
  setModelClientDeps(null);
  overrideBuildSettings(null);
  await rm(root, { recursive: true, force: true });
  return {
    turns,
    iterations: turns * ITERATIONS_PER_TURN,
    turnMs,
    rawMs,
    heapBeforeMB,
    heapAfterMB,
    memoryIterations: memoryTurns * ITERATIONS_PER_TURN,
  };
}
