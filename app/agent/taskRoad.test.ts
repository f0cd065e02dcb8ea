// The main road of one task through the store and the agent together, on the
// Node platform (real files, real shell) and the fake provider: the owner
// creates a task with an assignee; the employee rates it, writes a file, runs a
// command, attaches the file and finishes; the reviewer receives the copy and
// approves; the task is Done, the spend recorded and the saved company file
// holds all of it without a secret in clear text.
import { readdir, readFile, stat } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { step } from "../../tests/fixtures/fakeProvider";
import { companyFilesOf } from "../store/companyStore";
import { newTask } from "../store/model";
import { COMPANY_ID, lastUserText, makeWorkKit, toolResultsOf, until, worker, type AgentKit } from "./testing/agentKit";
import { workspaceFolder } from "./workspace";

const API_KEY = "sk-ant-road-secret-31d8";
const CREDENTIAL = "tok-road-credential-9e4a";

let kit: AgentKit | undefined;
afterEach(async () => {
  await kit?.close();
  kit = undefined;
});

async function filesUnder(dir: string): Promise<string[]> {
  const out: string[] = [];
  for (const name of await readdir(dir)) {
    const full = join(dir, name);
    if ((await stat(full)).isDirectory()) out.push(...(await filesUnder(full)));
    else out.push(full);
  }
  return out;
}

describe("the road of one task", () => {
  it("runs from creation to Done through review", async () => {
    kit = await makeWorkKit({
      employees: [
        worker("ada", { name: "Ada", allowShell: true, routingEnabled: true, mediumModel: "claude-mid" }),
        worker("rita", { name: "Rita", title: "Reviewer" }),
      ],
    });
    const k = kit;
    k.state().updateSettings({
      anthropicKey: API_KEY,
      serviceCredentials: `ROAD_TOKEN=${CREDENTIAL}`,
      reviewMode: "reviewer",
      reviewerID: "rita",
    });
    const usage = { input: 1000, output: 500 };
    k.fake.enqueue(
      step.toolCalls([{ name: "rate_complexity", args: { level: "medium" } }], { usage }),
      step.toolCalls(
        [
          { name: "write_file", args: { path: "out/report.md", content: "# Q3\n\nRevenue is up." } },
          { name: "run_command", args: { command: 'wc -c < out/report.md; echo "token-length:${#ROAD_TOKEN}"' } },
        ],
        { text: "Writing the report.", usage },
      ),
      step.toolCalls(
        [
          { name: "attach_file_to_task", args: { task: "ORMEX-1", path: "out/report.md" } },
          { name: "add_task_comment", args: { task: "ORMEX-1", comment: "Wrote out/report.md." } },
          { name: "update_task_status", args: { task: "ORMEX-1", status: "done" } },
        ],
        { text: "Report delivered.", usage },
      ),
    );
    // The worker's closing call and the reviewer's first call may arrive in either order.
    k.fake.setFallback(
      step.respond((r) => {
        const last = lastUserText(r);
        if (last.startsWith("REVIEW REQUEST")) {
          return step.toolCalls([{ name: "read_file", args: { path: "review-files/ORMEX-1/report.md" } }], { usage });
        }
        const latest = r.body.messages[r.body.messages.length - 1];
        if (JSON.stringify(latest).includes("Revenue is up.")) {
          return step.toolCalls([{ name: "approve_task", args: { note: "Clear and complete." } }], { usage });
        }
        return step.text("Done.", { usage });
      }),
    );

    const task = { ...newTask("Q3 report", "Summarise the quarter."), id: "q3", assigneeID: "ada", priority: "high" as const };
    k.state().addTask(task, "You", true);
    await until(() => k.task("q3")!.status === "done" && !k.state().busy["ada"] && !k.state().busy["rita"], 10000);

    const t = k.task("q3")!;
    expect(t.history.map((h) => h.change)).toEqual([
      "Created the task",
      "Started working — moved to In Progress",
      "Complexity triaged as medium — working with Claude/claude-mid",
      "Produced file “report.md”",
      "Sent to Rita for review",
      "Approved in review by Rita",
    ]);
    expect(t.comments.map((c) => `${c.author}: ${c.text}`)).toEqual([
      "Ada: Wrote out/report.md.",
      "Rita: ✅ Review approved: Clear and complete.",
    ]);
    expect(t.attachments).toMatchObject([{ name: "report.md", path: "out/report.md", isOutput: true, addedBy: "Ada" }]);

    // The command saw the credential in its environment; the value never reached the model.
    const afterCommand = k.fake.requests.find((r) => toolResultsOf(r).some((x) => String(x.content).includes("token-length:")))!;
    expect(JSON.stringify(afterCommand.body)).toContain(`token-length:${CREDENTIAL.length}`);
    for (const r of k.fake.requests) expect(r.text).not.toContain(CREDENTIAL);
    expect(k.fake.requests.every((r) => r.headers["x-api-key"] === API_KEY)).toBe(true);

    // Spend: Ada's triage on claude-sonnet-5 and her work calls on claude-mid
    // (priced as an unknown model); Rita's three calls on claude-sonnet-5.
    const spendOf = (id: string) => Object.values(k.employee(id)!.monthlySpend)[0];
    const unpriced = (1000 * 0.5 + 500 * 1.5) / 1e6;
    const triage = (1000 * 3 + 500 * 15) / 1e6;
    const adaCalls = k.fake.requests.filter((r) => r.body.model === "claude-mid").length;
    expect(spendOf("ada")).toBeCloseTo(triage + adaCalls * unpriced, 10);
    expect(spendOf("rita")).toBeCloseTo(triage * 3, 10);

    // Files on disk: the deliverable and the reviewer's copy.
    const folder = (id: string) => workspaceFolder({ platform: k.platform, companyId: COMPANY_ID, employeeId: id });
    expect(await readFile(join(await folder("ada"), "out/report.md"), "utf8")).toBe("# Q3\n\nRevenue is up.");
    expect(await readFile(join(await folder("rita"), "review-files/ORMEX-1/report.md"), "utf8")).toBe("# Q3\n\nRevenue is up.");

    // The saved company file holds the outcome and no secret in clear text.
    const files = companyFilesOf(k.store);
    await files.flush();
    const appData = await k.platform.path.baseDir("appData");
    const saved = await readFile(join(appData, files.companyDataPath(COMPANY_ID)), "utf8");
    const data = JSON.parse(saved);
    expect(data.tasks[0].status).toBe("done");
    expect(data.tasks[0].attachments[0].path).toBe("out/report.md");
    expect(Object.values(data.employees[0].monthlySpend)[0]).toBeCloseTo(spendOf("ada"), 10);
    for (const f of await filesUnder(appData)) {
      const bytes = await readFile(f);
      expect(bytes.includes(API_KEY), f).toBe(false);
      expect(bytes.includes(CREDENTIAL), f).toBe(false);
    }
  });
});
