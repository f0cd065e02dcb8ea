import { access, mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { step } from "../../tests/fixtures/fakeProvider";
import { emptyCompanyData, monthKeyOf, type ChatMessage } from "../store/model";
import { cancelAgentTurn, hasRunningTurn, runAgentTurn } from "./turn";
import { CAP_TEXT, RESULT_CUT_MARK } from "./turnParts";
import { workspaceFolder } from "./workspace";
import {
  COMPANY_ID,
  boardTask,
  lastUserText,
  makeAgentKit,
  testSettings,
  toolResultsOf,
  until,
  worker,
  type AgentKit,
} from "./testing/agentKit";

let kit: AgentKit;
afterEach(async () => {
  await kit?.close();
});

const ada = () => worker("ada");
const texts = (chat: ChatMessage[]) => chat.map((m) => `${m.role}: ${m.text}`);
const listTasksCall = (text = "") => step.toolCalls([{ name: "list_tasks" }], { text, usage: { input: 10, output: 5 } });

describe("a turn", () => {
  it("answers a text without tools, meters the call and frees the employee", async () => {
    kit = await makeAgentKit({ employees: [ada()], tasks: [boardTask("t1", 1, { assigneeID: "ada" })] });
    kit.store.setState({ workQueue: { ada: ["t1"] } });
    kit.fake.enqueue(step.text("Hello!", { usage: { input: 1000, output: 500 } }));

    const outcome = await runAgentTurn(kit.store, "ada", "Hi there");

    expect(outcome).toEqual({ status: "replied", reply: "Hello!" });
    const [user, reply] = kit.chat("ada");
    expect([user.role, user.text, reply.role, reply.text]).toEqual(["user", "Hi there", "assistant", "Hello!"]);
    expect([reply.inputTokens, reply.outputTokens]).toEqual([1000, 500]);
    expect(reply.cost).toBeCloseTo(0.0105, 12);
    expect(kit.activity()).toEqual(["You → Ada: Hi there", "Ada replied (1500 tokens, $0.0105)"]);
    expect(kit.employee("ada")!.monthlySpend[monthKeyOf(new Date())]).toBeCloseTo(0.0105);
    expect(kit.state().busy.ada).toBe(false);
    expect(hasRunningTurn(kit.store, "ada")).toBe(false);
    expect(kit.callsOf("runTask")).toEqual([["t1", "ada"]]);

    const [request] = kit.fake.requests;
    expect(request.body.model).toBe("claude-sonnet-5");
    expect(request.body.system).toMatch(/^You are Ada, the Engineer at My Company\./);
    expect(request.body.tools.map((t: { name: string }) => t.name)).toContain("write_file");
  });

  it("drops a text for a busy employee without a trace", async () => {
    kit = await makeAgentKit({ employees: [ada()] });
    kit.store.setState({ busy: { ada: true } });
    expect(await runAgentTurn(kit.store, "ada", "hello?")).toEqual({ status: "dropped" });
    expect(kit.chat("ada")).toEqual([]);
    expect(kit.activity()).toEqual([]);
    expect(kit.fake.requests).toHaveLength(0);
  });

  it("records a message to a paused employee and refuses it without serving the queue", async () => {
    kit = await makeAgentKit({ employees: [worker("ada", { status: "paused" })] });
    kit.store.setState({ workQueue: { ada: ["t1"] } });
    expect(await runAgentTurn(kit.store, "ada", "hello")).toEqual({ status: "refused" });
    expect(texts(kit.chat("ada"))).toEqual(["user: hello", "system: Ada is paused."]);
    expect(kit.chat("ada")[1].isError).toBe(true);
    expect(kit.callsOf("runTask")).toEqual([]);
    expect(kit.fake.requests).toHaveLength(0);
  });

  it("sends the last 29 earlier non-system messages cut to 2,500 characters, then the new text whole", async () => {
    const chat: ChatMessage[] = [];
    for (let i = 0; i < 40; i++) {
      const role = i % 8 === 3 ? "system" : i % 2 === 0 ? "user" : "assistant";
      chat.push({ id: `m${i}`, role, text: `${i}:` + "x".repeat(3000), date: "" });
    }
    kit = await makeAgentKit({ employees: [ada()], conversations: { ada: chat } });
    kit.fake.enqueue(step.text("ok"));
    const long = "new " + "y".repeat(5000);
    await runAgentTurn(kit.store, "ada", long);

    const sent = kit.fake.requests[0].body.messages as { role: string; content: string | { text: string }[] }[];
    const textOf = (c: string | { text: string }[]) => (typeof c === "string" ? c : c.map((p) => p.text).join(""));
    const earlier = chat.filter((m) => m.role !== "system").slice(-29);
    expect(sent).toHaveLength(30);
    const same = sent.slice(0, 29).every((m, i) => m.role === earlier[i].role && textOf(m.content) === earlier[i].text.slice(0, 2500));
    expect(same).toBe(true);
    expect(sent[29]).toEqual({ role: "user", content: long });
  });

  it.each([
    [0, false, 12],
    [0, true, 24],
    [1, false, 2],
    [1, true, 2],
    [40, false, 40],
    [40, true, 80],
  ])("with maxAgentIterations %i (task: %s) stops a tool in every reply after %i calls", async (max, withTask, cap) => {
    kit = await makeAgentKit({
      employees: [ada()],
      tasks: [boardTask("t1", 1, { assigneeID: "ada", status: "inProgress" })],
      settings: testSettings({ maxAgentIterations: max }),
    });
    kit.fake.setFallback(listTasksCall());
    kit.fake.enqueue(listTasksCall("step one"));
    const outcome = await runAgentTurn(kit.store, "ada", "go", withTask ? { taskId: "t1" } : {});
    expect(kit.fake.requests).toHaveLength(cap);
    // The reply is the last text that came with a tool call.
    expect(outcome.reply).toBe("step one");
    expect(kit.activity().filter((l) => l.startsWith("Ada used list_tasks: "))).toHaveLength(cap);
  });

  it("names the tool-call limit when the model never wrote text", async () => {
    kit = await makeAgentKit({ employees: [ada()], settings: testSettings({ maxAgentIterations: 1 }) });
    kit.fake.setFallback(listTasksCall());
    expect((await runAgentTurn(kit.store, "ada", "go")).reply).toBe(CAP_TEXT);
  });

  it("cuts a long tool result to 4,000 characters with a visible mark", async () => {
    kit = await makeAgentKit({ employees: [ada()] });
    const ws = { platform: kit.platform, companyId: COMPANY_ID, employeeId: "ada" };
    const folder = await workspaceFolder(ws);
    await mkdir(folder, { recursive: true });
    await writeFile(join(folder, "big.txt"), "z".repeat(10000));
    await writeFile(join(folder, "small.txt"), "z".repeat(4000));
    kit.fake.enqueue(
      step.toolCalls([
        { name: "read_file", args: { path: "big.txt" } },
        { name: "read_file", args: { path: "small.txt" } },
      ]),
      step.text("read"),
    );
    await runAgentTurn(kit.store, "ada", "read it");
    const [big, small] = toolResultsOf(kit.fake.requests[1]);
    expect(big.content).toHaveLength(4000);
    expect(big.content.endsWith(RESULT_CUT_MARK)).toBe(true);
    expect(small.content).toBe("z".repeat(4000));
  });
});

describe("failures", () => {
  it("fails over once to the backup after four 500s; the main model's earlier spend stays", async () => {
    kit = await makeAgentKit({
      employees: [worker("ada", { backupEnabled: true, backupProvider: "openai", backupModel: "gpt-5" })],
      tasks: [boardTask("t1", 1, { assigneeID: "ada", status: "inProgress" })],
    });
    kit.fake.enqueue(
      step.toolCalls([{ name: "list_tasks" }], { for: "anthropic", usage: { input: 1_000_000, output: 0 } }),
      ...Array.from({ length: 4 }, () => step.status(500, undefined, { for: "anthropic" })),
      step.text("Backup done.", { for: "openai", usage: { input: 100, output: 10 } }),
    );
    const outcome = await runAgentTurn(kit.store, "ada", "work", { taskId: "t1" });

    expect(outcome).toEqual({ status: "replied", reply: "Backup done." });
    expect(kit.fake.requests.map((r) => r.provider)).toEqual(["anthropic", "anthropic", "anthropic", "anthropic", "anthropic", "openai"]);
    const chat = kit.chat("ada");
    expect(chat[1]).toMatchObject({
      role: "system",
      text: "⚠️ Claude/claude-sonnet-5 failed (Provider error (HTTP 500).). Switching to backup OpenAI/gpt-5.",
    });
    expect(chat[2]).toMatchObject({ role: "assistant", inputTokens: 100, outputTokens: 10, cost: 100 / 1e6 * 1.25 + 10 / 1e6 * 10 });
    expect(kit.task("t1")!.history.map((h) => h.change)).toContain("Main model failed — retrying on backup OpenAI/gpt-5");
    // 1M input tokens of claude-sonnet-5 ($3) from the main run stay metered.
    expect(kit.employee("ada")!.monthlySpend[monthKeyOf(new Date())]).toBeCloseTo(3 + chat[2].cost!);
    // The backup run starts again from the same history (OpenAI wire: the system prompt, then the text).
    expect(kit.fake.requests[5].body.messages.map((m: { role: string }) => m.role)).toEqual(["system", "user"]);
  });

  it("never fails over on a missing key", async () => {
    kit = await makeAgentKit({
      employees: [worker("ada", { backupEnabled: true, backupProvider: "openai" })],
      settings: testSettings({ anthropicKey: "" }),
    });
    const outcome = await runAgentTurn(kit.store, "ada", "hi");
    expect(outcome.status).toBe("failed");
    expect(kit.fake.requests).toHaveLength(0);
    const last = kit.chat("ada").at(-1)!;
    expect([last.role, last.isError]).toEqual(["system", true]);
  });

  it("pauses a chat turn for an hour on four 429s without a backup, keeping the parked task", async () => {
    kit = await makeAgentKit({
      employees: [worker("ada", { pendingTaskID: "parked" })],
      tasks: [boardTask("parked", 3, { title: "Parked work", assigneeID: "ada" })],
    });
    kit.fake.setFallback(step.status(429));
    const before = Date.now();
    const outcome = await runAgentTurn(kit.store, "ada", "hi");
    expect(outcome.status).toBe("rateLimited");
    expect(kit.fake.requests).toHaveLength(4);
    const ada = kit.employee("ada")!;
    expect(ada.pendingTaskID).toBe("parked");
    const until = new Date(ada.rateLimitedUntil!).getTime();
    expect(until - before).toBeGreaterThanOrEqual(3_600_000);
    const notice = kit.chat("ada").at(-1)!;
    expect(notice.isError).toBe(true);
    expect(notice.text).toMatch(
      /^Provider is rate-limiting \(HTTP 429\)\. Try again shortly\.\n\n⏳ Ada will retry automatically after .+ when the window resets\. Task “Parked work” will resume\.$/,
    );
  });

  it("pauses a chat turn with nothing parked without naming a task", async () => {
    kit = await makeAgentKit({ employees: [ada()] });
    kit.fake.setFallback(step.status(429));
    await runAgentTurn(kit.store, "ada", "hi");
    expect(kit.employee("ada")!.pendingTaskID).toBeNull();
    expect(kit.chat("ada").at(-1)!.text).toMatch(/when the window resets\.$/);
  });

  it("pauses a task turn on four 429s with that task pending", async () => {
    kit = await makeAgentKit({
      employees: [worker("ada", { pendingTaskID: "older" })],
      tasks: [boardTask("t1", 1, { title: "Ship it", assigneeID: "ada", status: "inProgress" })],
    });
    kit.fake.setFallback(step.status(429));
    await runAgentTurn(kit.store, "ada", "work", { taskId: "t1" });
    expect(kit.employee("ada")!.pendingTaskID).toBe("t1");
    expect(kit.chat("ada").at(-1)!.text).toMatch(/ Task “Ship it” will resume\.$/);
    expect(kit.task("t1")!.history.at(-1)!.change).toMatch(/^Paused by rate limit — auto-retry scheduled for .+$/);
    expect(kit.task("t1")!.status).toBe("inProgress");
  });

  it("keeps the parked task when a review turn is rate-limited", async () => {
    kit = await makeAgentKit({
      employees: [worker("ada", { pendingTaskID: "parked" })],
      tasks: [boardTask("parked", 1, { title: "Parked" }), boardTask("r1", 2, { status: "review" })],
    });
    kit.fake.setFallback(step.status(429));
    await runAgentTurn(kit.store, "ada", "review", { taskId: "r1", reviewingTaskId: "r1" });
    expect(kit.employee("ada")!.pendingTaskID).toBe("parked");
    expect(kit.task("r1")!.history.at(-1)!.change).toMatch(/^Paused by rate limit until /);
  });

  it("ends the turn with a tool's own failure, without failover", async () => {
    kit = await makeAgentKit({ employees: [worker("ada", { backupEnabled: true, backupProvider: "openai" })] });
    // A folder where the file should go: the file service refuses the write.
    const folder = await workspaceFolder({ platform: kit.platform, companyId: COMPANY_ID, employeeId: "ada" });
    await mkdir(join(folder, "taken"), { recursive: true });
    kit.fake.enqueue(step.toolCalls([{ name: "write_file", args: { path: "taken", content: "x" } }]));
    const outcome = await runAgentTurn(kit.store, "ada", "write");
    expect(outcome.status).toBe("failed");
    expect(kit.fake.requests.map((r) => r.provider)).toEqual(["anthropic"]);
    expect(kit.chat("ada").at(-1)).toMatchObject({ role: "system", isError: true });
  });
});

describe("stop", () => {
  it("stops a hanging model call at once, without progress", async () => {
    kit = await makeAgentKit({ employees: [ada()], tasks: [boardTask("t1", 1, { assigneeID: "ada", status: "inProgress" })] });
    kit.fake.enqueue(step.hang());
    const turn = runAgentTurn(kit.store, "ada", "work", { taskId: "t1" });
    await kit.fake.waitForRequests(1);
    kit.state().requestCancelWork("ada");
    expect(await turn).toEqual({ status: "stopped" });
    expect(kit.chat("ada").at(-1)!.text).toBe("🛑 Stopped by you.");
    expect(kit.task("t1")!.history.at(-1)!.change).toBe("Work cancelled by you");
    expect(kit.state().cancel.ada).toBe(false);
    expect(kit.state().busy.ada).toBe(false);
  });

  it("lets a running tool finish, skips the reply's remaining calls and keeps the progress", async () => {
    kit = await makeAgentKit({ employees: [worker("ada", { allowShell: true })] });
    const folder = await workspaceFolder({ platform: kit.platform, companyId: COMPANY_ID, employeeId: "ada" });
    kit.fake.enqueue(
      step.toolCalls(
        [
          { name: "run_command", args: { command: "touch started; sleep 0.3; echo finished > finished" } },
          { name: "write_file", args: { path: "skipped.txt", content: "no" } },
        ],
        { text: "Building the report" },
      ),
    );
    const turn = runAgentTurn(kit.store, "ada", "build");
    await until(() => access(join(folder, "started")).then(() => true, () => false));
    kit.state().requestCancelWork("ada");
    expect(await turn).toEqual({ status: "stopped" });

    await access(join(folder, "finished"));
    await expect(access(join(folder, "skipped.txt"))).rejects.toThrow();
    expect(kit.chat("ada").at(-1)!.text).toBe("🛑 Stopped by you.\n\nLast progress: Building the report");
    expect(kit.activity().filter((l) => l.includes(" used "))).toEqual(["Ada used run_command: (command finished, exit 0)"]);
    expect(kit.fake.requests).toHaveLength(1);
  });

  it("denies a waiting approval and stops before anything runs", async () => {
    kit = await makeAgentKit({ employees: [worker("ada", { allowShell: true, shellAskFirst: true })] });
    kit.fake.enqueue(step.toolCalls([{ name: "run_command", args: { command: "echo hi > out.txt" } }]));
    const turn = runAgentTurn(kit.store, "ada", "go");
    await until(() => kit.state().approvals.length === 1);
    kit.state().requestCancelWork("ada");
    expect((await turn).status).toBe("stopped");
    expect(kit.state().approvals).toEqual([]);
    expect(kit.fake.requests).toHaveLength(1);
  });

  it("does nothing for an idle employee, and a cancel aimed at an earlier turn does not stop a later one", async () => {
    kit = await makeAgentKit({ employees: [ada()] });
    cancelAgentTurn(kit.store, "ada");
    expect(kit.state().cancel.ada).toBeUndefined();
    kit.state().setCancel("ada", true);
    kit.fake.enqueue(step.text("fine"));
    expect((await runAgentTurn(kit.store, "ada", "go")).status).toBe("replied");
  });
});

describe("why a turn ends", () => {
  it("stops before the next call once a call crosses the budget; that reply's tools still run", async () => {
    kit = await makeAgentKit({ employees: [worker("ada", { monthlyBudget: 1 })] });
    kit.fake.enqueue(
      step.toolCalls(
        [
          { name: "remember", args: { note: "one" } },
          { name: "remember", args: { note: "two" } },
        ],
        { text: "Halfway", usage: { input: 400_000, output: 0 } },
      ),
    );
    const outcome = await runAgentTurn(kit.store, "ada", "go");
    expect(kit.fake.requests).toHaveLength(1);
    expect(kit.employee("ada")!.memoryNotes).toEqual(["one", "two"]);
    expect(kit.employee("ada")!.status).toBe("paused");
    expect(outcome.reply).toBe("Halfway\n\n(Stopped: Ada reached the monthly budget of $1.00.)");
  });

  it("names an employee paused during the turn", async () => {
    kit = await makeAgentKit({ employees: [ada()] });
    kit.fake.enqueue(
      step.respond(() => {
        kit.state().updateEmployee({ ...kit.employee("ada")!, status: "paused" });
        return step.toolCalls([{ name: "list_tasks" }], { text: "Looking" });
      }),
    );
    expect((await runAgentTurn(kit.store, "ada", "go")).reply).toBe("Looking\n\n(Stopped: Ada is paused.)");
    expect(kit.fake.requests).toHaveLength(1);
  });

  it("stops an employee removed during the turn and writes nothing for it", async () => {
    kit = await makeAgentKit({ employees: [ada()] });
    kit.fake.enqueue(
      step.respond(() => {
        kit.state().removeEmployee("ada");
        return step.toolCalls([{ name: "remember", args: { note: "x" } }]);
      }),
    );
    await runAgentTurn(kit.store, "ada", "go");
    expect(kit.fake.requests).toHaveLength(1);
    expect(kit.data().conversations.ada).toBeUndefined();
    expect(kit.state().busy.ada).toBe(false);
  });

  it("says so when the model finished without text", async () => {
    kit = await makeAgentKit({ employees: [ada()] });
    kit.fake.enqueue(step.text(""));
    expect((await runAgentTurn(kit.store, "ada", "go")).reply).toBe("(Finished without a written reply.)");
  });
});

describe("company binding", () => {
  it("runs no tool and writes nothing once the window shows another company", async () => {
    kit = await makeAgentKit({
      employees: [worker("ada", { allowShell: true })],
      settings: testSettings({ serviceCredentials: "OLD=1" }),
    });
    const other = {
      ...emptyCompanyData(),
      employees: [worker("ada", { allowShell: true })],
      settings: testSettings({ serviceCredentials: "SECRET_OF_B=abcdef123" }),
    };
    kit.fake.enqueue(
      step.respond(() => {
        // The window switches while the model answers (no cancel reaches this turn).
        kit.store.setState({ companyId: "company-b", data: other });
        return step.toolCalls([{ name: "run_command", args: { command: "env > env.txt" } }], { usage: { input: 10, output: 10 } });
      }),
    );
    const outcome = await runAgentTurn(kit.store, "ada", "go");
    expect(outcome.status).toBe("abandoned");
    expect(kit.data()).toBe(other);
    expect(kit.data().employees[0].monthlySpend).toEqual({});
    const folderB = await workspaceFolder({ platform: kit.platform, companyId: "company-b", employeeId: "ada" });
    const folderA = await workspaceFolder({ platform: kit.platform, companyId: COMPANY_ID, employeeId: "ada" });
    await expect(access(join(folderB, "env.txt"))).rejects.toThrow();
    await expect(access(join(folderA, "env.txt"))).rejects.toThrow();
    expect(kit.state().busy.ada).toBe(false);
  });
});

describe("secrets", () => {
  it("keeps credential values out of activity lines and approval texts", async () => {
    kit = await makeAgentKit({
      employees: [worker("ada", { allowShell: true, shellAskFirst: true })],
      settings: testSettings({ serviceCredentials: "GH_TOKEN=ghp_supersecret123" }),
    });
    kit.fake.enqueue(step.toolCalls([{ name: "run_command", args: { command: "echo ghp_supersecret123; printf %s $GH_TOKEN" } }]), step.text("done"));
    const turn = runAgentTurn(kit.store, "ada", "use ghp_supersecret123");
    await until(() => kit.state().approvals.length === 1);
    const approval = kit.state().approvals[0];
    expect(approval.detail).toBe("echo ••••••; printf %s $GH_TOKEN");
    kit.state().resolveApproval(approval.id, "allowOnce");
    await turn;
    // The command did see the value; only the texts for people are masked.
    expect(toolResultsOf(kit.fake.requests[1])[0].content).toBe("ghp_supersecret123\nghp_supersecret123");
    const lines = kit.data().activity.map((a) => a.text).join("\n");
    expect(lines).not.toContain("ghp_supersecret123");
    expect(lines).toContain("Ada used run_command: ••••••\n••••••");
    expect(lines).toContain("You → Ada: use ••••••");
    expect(JSON.stringify(kit.chat("ada"))).not.toMatch(/Waiting for your approval[^"]*ghp_supersecret123/);
  });
});

describe("message_employee", () => {
  it("runs a chain to depth 2 and refuses the hop beyond", async () => {
    kit = await makeAgentKit({ employees: [ada(), worker("bo"), worker("cy"), worker("di")] });
    kit.fake.enqueue(
      step.toolCalls([{ name: "message_employee", args: { name: "Bo", message: "ask Cy" } }]),
      step.toolCalls([{ name: "message_employee", args: { name: "cy", message: "ask Di" } }]),
      step.toolCalls([{ name: "message_employee", args: { name: "Di", message: "hello" } }]),
      step.text("Cy here"),
      step.text("Bo here"),
      step.text("All done"),
    );
    const outcome = await runAgentTurn(kit.store, "ada", "start");
    expect(outcome.reply).toBe("All done");
    const r = kit.fake.requests;
    expect(lastUserText(r[1])).toBe("Direct message from your teammate Ada (Engineer): ask Cy\n\nAnswer them directly.");
    expect(toolResultsOf(r[3])[0].content).toBe("Message chain too deep — leave an add_task_comment for Di instead.");
    expect(toolResultsOf(r[4])[0].content).toBe("Cy replies: Cy here");
    expect(toolResultsOf(r[5])[0].content).toBe("Bo replies: Bo here");
    expect(kit.chat("di")).toEqual([]);
    expect(kit.state().busy).toMatchObject({ ada: false, bo: false, cy: false });
  });

  it("answers that a stopped or failed teammate didn't reply, even after earlier replies", async () => {
    kit = await makeAgentKit({
      employees: [ada(), worker("bo")],
      conversations: { bo: [{ id: "x", role: "assistant", text: "an old reply", date: "" }] },
    });
    kit.fake.enqueue(
      step.toolCalls([{ name: "message_employee", args: { name: "Bo", message: "hi" } }]),
      step.status(400),
      step.text("ok"),
    );
    await runAgentTurn(kit.store, "ada", "start");
    expect(toolResultsOf(kit.fake.requests[2])[0].content).toBe("Bo received it but didn't reply.");
  });
});
