// The main road of one task in the real binary, without screens: the owner
// creates a task with an assignee; the employee rates it, works it in a loop
// (writes a file in its workspace, runs a terminal command, attaches the file
// and finishes); a reviewer receives the copy and approves; the task is Done,
// the spend is recorded, and the company file on disk holds all of it without
// a secret in clear text.
//
// The model is the fake provider, started as a process of its own and reached
// by the application through its real HTTP service. The employees use the
// local Ollama provider, whose base address is a company setting, so the
// application as built for users is tested unchanged. The store is driven
// from the page through WebDriver script execution.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { connectFakeProvider, type RemoteFakeProvider } from "../fixtures/provider/remote";
import { launchApp, repoRoot, sleep, type App } from "./harness";

const ANTHROPIC_KEY = "sk-ant-e2e-secret-4f1c9a";
const CREDENTIAL_VALUE = "tok-e2e-credential-77b2";

/**
 * The page's company store, as the start-up exposes it for automation. Until
 * the start-up exposes it, the road cannot be driven and the test is skipped
 * with that reason.
 */
const STORE = "window.__ORMEX_STORE__";

async function startFakeProcess(): Promise<{ child: ChildProcess; url: string }> {
  const child = spawn(process.execPath, [join(repoRoot, "tests/fixtures/provider/cli.mjs"), "--port", "0"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  const port = await new Promise<string>((resolve, reject) => {
    let out = "";
    let err = "";
    child.stdout!.on("data", (d: Buffer) => {
      out += d.toString();
      const line = out.split("\n")[0];
      if (out.includes("\n")) resolve(line.trim());
    });
    child.stderr!.on("data", (d: Buffer) => (err += d.toString()));
    child.once("exit", (code) => reject(new Error(`fake provider exited (${code}): ${err}`)));
  });
  return { child, url: `http://127.0.0.1:${port}` };
}

function stopProcess(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill("SIGKILL"), 3000);
    child.once("exit", () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill("SIGTERM");
  });
}

/** Every file under a folder, recursively. */
function filesUnder(dir: string): string[] {
  if (!existsSync(dir)) return [];
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? filesUnder(full) : [full];
  });
}

const usage = { input: 1000, output: 500 };
const reply = (content: { text?: string; toolCalls?: { name: string; args: Record<string, unknown> }[] }) => ({
  kind: "reply" as const,
  usage,
  ...content,
});

describe("the road of one task", () => {
  let app: App;
  let fakeProcess: ChildProcess | undefined;
  let fake: RemoteFakeProvider;
  let exposed = false;

  beforeAll(async () => {
    const started = await startFakeProcess();
    fakeProcess = started.child;
    fake = connectFakeProvider(started.url);
    app = await launchApp();
    exposed = await app.session.executeScript<boolean>(`return !!${STORE}`);
    if (exposed) await app.session.waitFor(`return ${STORE}.getState().ready`, "the company store to be ready");
  });

  afterAll(async () => {
    await app?.close();
    await stopProcess(fakeProcess);
  });

  it("runs from creation to Done through review in the real binary", async (ctx) => {
    if (!exposed) ctx.skip(`the page does not expose its company store as ${STORE}`);
    const { session } = app;
    // One task turn may make two model calls (maxAgentIterations 1), so the
    // worker's last call cannot race the reviewer's first one.
    await fake.enqueue(
      reply({ toolCalls: [{ name: "rate_complexity", args: { level: "medium" } }] }),
      reply({
        text: "Writing the report.",
        toolCalls: [
          { name: "write_file", args: { path: "out/report.md", content: "# Q3 report\n\nRevenue is up." } },
          { name: "run_command", args: { command: 'wc -c < out/report.md; echo "token-length:${#E2E_TOKEN}"' } },
        ],
      }),
      reply({
        text: "Report delivered.",
        toolCalls: [
          { name: "attach_file_to_task", args: { task: "ORMEX-1", path: "out/report.md" } },
          { name: "add_task_comment", args: { task: "ORMEX-1", comment: "Wrote out/report.md." } },
          { name: "update_task_status", args: { task: "ORMEX-1", status: "done" } },
        ],
      }),
      reply({ text: "Reading it.", toolCalls: [{ name: "read_file", args: { path: "review-files/ORMEX-1/report.md" } }] }),
      reply({ toolCalls: [{ name: "approve_task", args: { note: "Clear and complete." } }] }),
    );

    await session.executeScript(
      `const s = ${STORE}.getState();
       const [ollamaBaseURL, key, credentials] = arguments;
       s.updateSettings({ ollamaBaseURL, anthropicKey: key, serviceCredentials: "E2E_TOKEN=" + credentials,
                          reviewMode: "reviewer", reviewerID: "rev-1", maxAgentIterations: 1, maxReviewRounds: 2 });
       const base = { title: "Analyst", department: "Finance", emoji: "🧑💼", colorHex: "#5B8DEF", managerID: null,
                      provider: "ollama", modelID: "llama3.1", persona: "", status: "active", allowFiles: true,
                      learningEnabled: false, monthlyBudget: 0, monthlySpend: {}, monthlyTokens: {}, memoryNotes: [],
                      createdAt: new Date().toISOString() };
       s.addEmployee({ ...base, id: "emp-1", name: "Ada", allowShell: true, routingEnabled: true, mediumModel: "llama-medium" });
       s.addEmployee({ ...base, id: "rev-1", name: "Rita", title: "Reviewer", allowShell: false });
       const now = new Date().toISOString();
       s.addTask({ id: "task-1", number: 0, title: "Q3 report", details: "Summarise the quarter.", status: "backlog",
                   priority: "high", assigneeID: "emp-1", projectID: null, parentTaskID: null, comments: [], history: [],
                   attachments: [], createdAt: now, updatedAt: now }, "You", true);`,
      [fake.ollamaBaseURL, ANTHROPIC_KEY, CREDENTIAL_VALUE],
    );

    await session.waitFor(
      `const s = ${STORE}.getState(); const t = s.data.tasks[0];
       return t && t.status === "done" && !s.busy["emp-1"] && !s.busy["rev-1"];`,
      "the task to be done",
      45000,
    );

    const requests = await fake.requests();
    expect(requests.map((r) => r.body?.model)).toEqual(["llama3.1", "llama-medium", "llama-medium", "llama3.1", "llama3.1"]);
    // The command ran in the workspace with the owner's credential in its environment only.
    const commandResult = JSON.stringify(requests[2].body.messages);
    expect(commandResult).toContain(`token-length:${CREDENTIAL_VALUE.length}`);
    expect(commandResult).not.toContain(CREDENTIAL_VALUE);
    // The reviewer read its copy of the deliverable.
    const review = requests[3].body.messages;
    expect(review[review.length - 1].content).toContain(
      "Deliverables (copied into your workspace — open them with read_file):\n- review-files/ORMEX-1/report.md",
    );
    expect(JSON.stringify(requests[4].body.messages)).toContain("Revenue is up.");

    const state = await session.executeScript<{
      companyId: string;
      task: { status: string; history: { change: string }[]; attachments: { name: string; path: string; isOutput: boolean }[]; comments: { author: string; text: string }[] };
      spend: Record<string, number>;
      reviewerSpend: Record<string, number>;
    }>(
      `const s = ${STORE}.getState(); const d = s.data;
       return { companyId: s.companyId, task: d.tasks[0],
                spend: d.employees.find((e) => e.id === "emp-1").monthlySpend,
                reviewerSpend: d.employees.find((e) => e.id === "rev-1").monthlySpend };`,
    );
    expect(state.task.history.map((h) => h.change)).toEqual([
      "Created the task",
      "Started working — moved to In Progress",
      "Complexity triaged as medium — working with Ollama/llama-medium",
      "Produced file “report.md”",
      "Sent to Rita for review",
      "Approved in review by Rita",
    ]);
    expect(state.task.attachments).toMatchObject([{ name: "report.md", path: "out/report.md", isOutput: true }]);
    expect(state.task.comments.map((c) => `${c.author}: ${c.text}`)).toEqual([
      "Ada: Wrote out/report.md.",
      "Rita: ✅ Review approved: Clear and complete.",
    ]);
    // Three calls of 1,000 + 500 tokens on an unpriced model: 3 × $0.00125.
    expect(Object.values(state.spend)[0]).toBeCloseTo(0.00375, 10);
    expect(Object.values(state.reviewerSpend)[0]).toBeCloseTo(0.0025, 10);

    // The files on disk: the deliverable, the reviewer's copy, and the company file.
    const dataHome = app.env.XDG_DATA_HOME!;
    const files = filesUnder(dataHome);
    const workspaceFile = (employee: string, rel: string) =>
      files.find((f) => f.endsWith(join("Ormex Workspaces", state.companyId, employee, rel)));
    expect(readFileSync(workspaceFile("emp-1", "out/report.md")!, "utf8")).toBe("# Q3 report\n\nRevenue is up.");
    expect(readFileSync(workspaceFile("rev-1", "review-files/ORMEX-1/report.md")!, "utf8")).toBe("# Q3 report\n\nRevenue is up.");

    const dataFile = join("Ormex", "companies", state.companyId, "ormex-data.json");
    let saved: { tasks: { status: string }[]; employees: { monthlySpend: Record<string, number> }[] } | undefined;
    for (let i = 0; i < 100; i++) {
      const file = filesUnder(dataHome).find((f) => f.endsWith(dataFile));
      const text = file ? readFileSync(file, "utf8") : "";
      if (text.includes('"done"')) {
        expect(text).not.toContain(ANTHROPIC_KEY);
        expect(text).not.toContain(CREDENTIAL_VALUE);
        saved = JSON.parse(text);
        break;
      }
      await sleep(100);
    }
    expect(saved?.tasks[0].status).toBe("done");
    expect(Object.values(saved!.employees[0].monthlySpend)[0]).toBeCloseTo(0.00375, 10);
    // Nothing anywhere under the data folder holds a secret in clear text.
    for (const f of filesUnder(dataHome)) {
      const bytes = readFileSync(f);
      expect(bytes.includes(ANTHROPIC_KEY), f).toBe(false);
    }
    await app.screenshot("task-road-done");
  });
});
