import { afterEach, describe, expect, it } from "vitest";
import { step, type RecordedRequest } from "../../tests/fixtures/fakeProvider";
import type { EmployeeRecord } from "../store/model";
import { routeForLevel, runTask } from "./runTask";
import { boardTask, lastUserText, makeWorkKit, until, worker, type AgentKit } from "./testing/agentKit";

const RULE_LINE =
  '- Make every change through TOOLS. When finished you MUST call update_task_status ("review" or "done") AND add_task_comment summarising what you delivered.';

let kit: AgentKit | undefined;
afterEach(async () => {
  await kit?.close();
  kit = undefined;
});

const isTriage = (r: RecordedRequest) => (r.body?.tools ?? []).some((t: { name?: string; function?: { name: string } }) =>
  (t.name ?? t.function?.name) === "rate_complexity");
const changes = (k: AgentKit, taskId: string) => k.task(taskId)!.history.map((h) => h.change);
/** The text of the last user message, for both wire formats. */
function userText(r: RecordedRequest): string {
  if (r.wire === "anthropic") return lastUserText(r);
  const messages = r.body?.messages ?? [];
  return String(messages[messages.length - 1]?.content ?? "");
}

describe("runTask without routing", () => {
  it("moves the task to In Progress and works it on the main model with the plain prompt", async () => {
    kit = await makeWorkKit({
      employees: [worker("ada")],
      tasks: [boardTask("t1", 1, { title: "Write the post", assigneeID: "ada" })],
    });
    kit.fake.enqueue(step.text("Done.", { usage: { input: 100, output: 20 } }));
    await runTask(kit.store, "t1", "ada");

    expect(kit.fake.requests).toHaveLength(1);
    const [turn] = kit.fake.requests;
    expect(isTriage(turn)).toBe(false);
    expect(turn.body.model).toBe("claude-sonnet-5");
    const prompt = lastUserText(turn);
    expect(prompt.startsWith("Work on this task from the company task board:\n\nTask ID: ORMEX-1\nTitle: Write the post\n")).toBe(true);
    expect(prompt.endsWith(RULE_LINE)).toBe(true);
    expect(kit.task("t1")!.status).toBe("inProgress");
    expect(changes(kit, "t1")).toEqual(["Started working — moved to In Progress"]);
    expect(kit.task("t1")!.history[0]).toMatchObject({ author: "Ada", fromStatus: "backlog", toStatus: "inProgress" });
  });

  it.each([
    ["inProgress", []],
    ["backlog", ["Started working — moved to In Progress"]],
    ["blocked", ["Started working — moved to In Progress"]],
  ] as const)("a task in %s", async (status, expected) => {
    kit = await makeWorkKit({ employees: [worker("ada")], tasks: [boardTask("t1", 1, { status, assigneeID: "ada" })] });
    kit.fake.enqueue(step.text("ok"));
    await runTask(kit.store, "t1", "ada");
    expect(changes(kit, "t1")).toEqual(expected);
  });

  it("fails over to the employee's plain backup", async () => {
    kit = await makeWorkKit({
      employees: [worker("ada", { backupEnabled: true, backupProvider: "openai" })],
      tasks: [boardTask("t1", 1, { assigneeID: "ada" })],
    });
    kit.fake.enqueue(...Array.from({ length: 4 }, () => step.status(500, undefined, { for: "anthropic" })), step.text("ok", { for: "openai" }));
    await runTask(kit.store, "t1", "ada");
    const last = kit.fake.requests[kit.fake.requests.length - 1];
    expect(last.provider).toBe("openai");
    expect(last.body.model).toBe("gpt-5.1");
    expect(changes(kit, "t1")).toContain("Main model failed — retrying on backup OpenAI/gpt-5.1");
  });

  it("does nothing for a missing task or employee", async () => {
    kit = await makeWorkKit({ employees: [worker("ada")], tasks: [boardTask("t1", 1)] });
    await runTask(kit.store, "nope", "ada");
    await runTask(kit.store, "t1", "nobody");
    expect(kit.fake.requests).toHaveLength(0);
    expect(kit.task("t1")!.history).toEqual([]);
  });

  it("builds the prompt from project, parent and the last 12 comments", async () => {
    const comments = Array.from({ length: 20 }, (_, i) => ({ id: `c${i}`, author: "You", text: `c${i} `.padEnd(600, "x"), date: "2026-01-01T00:00:00.000Z" }));
    kit = await makeWorkKit({
      employees: [worker("ada")],
      projects: [{ id: "p", name: "Website", goal: "Ship v2", code: "WEB", paused: false, readme: "", createdAt: "2026-01-01T00:00:00.000Z" }],
      tasks: [
        boardTask("parent", 1, { title: "Landing page", projectID: "p" }),
        boardTask("t1", 2, { title: "Hero", projectID: "p", parentTaskID: "parent", assigneeID: "ada", priority: "urgent", comments }),
      ],
    });
    kit.fake.enqueue(step.text("ok"));
    await runTask(kit.store, "t1", "ada");
    const lines = lastUserText(kit.fake.requests[0]).split("\n");
    expect(lines.slice(2, 9)).toEqual([
      "Task ID: WEB-2",
      "Title: Hero",
      "Priority: urgent",
      "Details: (none)",
      "Project: Website — goal: Ship v2",
      "This is a SUBTASK of “Landing page”.",
      "Discussion so far (may contain answers for you):",
    ]);
    const shown = lines.filter((l) => l.startsWith("- You: "));
    expect(shown).toHaveLength(12);
    expect(shown[0]).toBe(`- You: ${"c8 ".padEnd(500, "x")}`);
  });
});

describe("runTask with routing", () => {
  it("an easy task runs on the light tier of another provider and says so", async () => {
    kit = await makeWorkKit({
      employees: [worker("ada", { routingEnabled: true, lightProvider: "openai" })],
      tasks: [boardTask("t1", 1, { title: "Fix typo", details: "", assigneeID: "ada" })],
    });
    let busyLabel = "";
    kit.fake.enqueue(
      step.toolCalls([{ name: "rate_complexity", args: { level: "easy" } }], { usage: { input: 1000, output: 500 } }),
      step.respond(() => {
        busyLabel = kit!.state().activeModel["ada"];
        return step.text("Fixed.");
      }),
    );
    await runTask(kit.store, "t1", "ada");

    const [triage, turn] = kit.fake.requests;
    expect(isTriage(triage)).toBe(true);
    expect(triage.provider).toBe("anthropic");
    expect(triage.body.model).toBe("claude-sonnet-5");
    expect(triage.body.system).toContain("Call rate_complexity exactly once.");
    expect(lastUserText(triage)).toBe("Task: Fix typo\nDetails: (none)");
    expect(turn.provider).toBe("openai");
    expect(turn.body.model).toBe("gpt-5-mini");
    expect(busyLabel).toBe("OpenAI/gpt-5-mini");
    expect(userText(turn).endsWith(`${RULE_LINE}\nComplexity: EASY — handle it directly, no subtasks.`)).toBe(true);
    expect(changes(kit, "t1")).toEqual([
      "Started working — moved to In Progress",
      "Complexity triaged as easy — working with OpenAI/gpt-5-mini",
    ]);
    // The triage is metered (1,000 in + 500 out on claude-sonnet-5 = $0.0105), but is not part of the chat.
    const ada = kit.employee("ada")!;
    expect(Object.values(ada.monthlySpend)[0]).toBeCloseTo(0.0105, 10);
    expect(Object.values(ada.monthlyTokens)[0]).toBe(1500);
    expect(kit.chat("ada").filter((m) => m.role === "user")).toHaveLength(1);
    expect(kit.activity().some((l) => l.includes("rate_complexity"))).toBe(false);
  });

  it("a triage text without tool call naming medium and complex counts as complex", async () => {
    kit = await makeWorkKit({
      employees: [worker("ada", { routingEnabled: true })],
      tasks: [boardTask("t1", 1, { assigneeID: "ada" })],
    });
    kit.fake.enqueue(step.text("This is medium, not complex"), step.text("ok"));
    await runTask(kit.store, "t1", "ada");
    const turn = kit.fake.requests[1];
    expect(turn.body.model).toBe("claude-sonnet-5");
    expect(lastUserText(turn).endsWith(
      "\nComplexity: COMPLEX — break this into subtasks with create_subtask first; each is triaged separately.",
    )).toBe(true);
    expect(changes(kit, "t1")).toContain("Complexity triaged as complex — working with Claude/claude-sonnet-5");
  });

  it("a failed triage falls back to complex without a word", async () => {
    kit = await makeWorkKit({
      employees: [worker("ada", { routingEnabled: true, mediumModel: "m" })],
      tasks: [boardTask("t1", 1, { assigneeID: "ada" })],
    });
    kit.fake.enqueue(step.status(400), step.text("ok"));
    await runTask(kit.store, "t1", "ada");
    expect(kit.fake.requests).toHaveLength(2);
    expect(kit.fake.requests[1].body.model).toBe("claude-sonnet-5");
    expect(kit.chat("ada").filter((m) => m.role === "system")).toEqual([]);
    expect(changes(kit, "t1")).toContain("Complexity triaged as complex — working with Claude/claude-sonnet-5");
  });

  it("a medium task runs on the medium tier", async () => {
    kit = await makeWorkKit({
      employees: [worker("ada", { routingEnabled: true, mediumModel: "claude-mid" })],
      tasks: [boardTask("t1", 1, { assigneeID: "ada" })],
    });
    kit.fake.enqueue(step.toolCalls([{ name: "rate_complexity", args: { level: "medium" } }]), step.text("ok"));
    await runTask(kit.store, "t1", "ada");
    expect(kit.fake.requests[1].body.model).toBe("claude-mid");
    expect(lastUserText(kit.fake.requests[1]).endsWith("\nComplexity: MEDIUM — a single focused piece of work.")).toBe(true);
  });

  it("easy work fails over to the backup provider's light model", async () => {
    kit = await makeWorkKit({
      employees: [worker("ada", { routingEnabled: true, backupEnabled: true, backupProvider: "gemini" })],
      tasks: [boardTask("t1", 1, { assigneeID: "ada" })],
    });
    kit.state().updateSettings({ geminiKey: "gm-test-key" });
    kit.fake.enqueue(
      step.toolCalls([{ name: "rate_complexity", args: { level: "easy" } }], { for: "anthropic" }),
      ...Array.from({ length: 4 }, () => step.status(503, undefined, { for: "anthropic" })),
      step.text("ok", { for: "gemini" }),
    );
    await runTask(kit.store, "t1", "ada");
    const last = kit.fake.requests[kit.fake.requests.length - 1];
    expect(last.provider).toBe("gemini");
    expect(last.body.model).toBe("gemini-2.5-flash");
  });

  it("a task deleted while it was rated is not worked", async () => {
    kit = await makeWorkKit({
      employees: [worker("ada", { routingEnabled: true })],
      tasks: [boardTask("t1", 1, { assigneeID: "ada" })],
    });
    kit.fake.enqueue(
      step.respond(() => {
        kit!.state().deleteTask("t1");
        return step.toolCalls([{ name: "rate_complexity", args: { level: "easy" } }]);
      }),
    );
    await runTask(kit.store, "t1", "ada");
    expect(kit.fake.requests).toHaveLength(1);
    expect(kit.chat("ada")).toEqual([]);
  });

  it("after a company switch during the triage nothing is recorded or started", async () => {
    kit = await makeWorkKit({
      employees: [worker("ada", { routingEnabled: true })],
      tasks: [boardTask("t1", 1, { assigneeID: "ada" })],
    });
    kit.fake.enqueue(
      step.respond(() => {
        kit!.store.setState({ companyId: "another-company" });
        return step.toolCalls([{ name: "rate_complexity", args: { level: "easy" } }], { usage: { input: 10, output: 10 } });
      }),
    );
    await runTask(kit.store, "t1", "ada");
    expect(kit.fake.requests).toHaveLength(1);
    expect(kit.employee("ada")!.monthlySpend).toEqual({});
    expect(changes(kit, "t1")).toEqual(["Started working — moved to In Progress"]);
  });

  it("two tasks for one idle employee: the first rated starts, the other queues and is rated afresh later", async () => {
    kit = await makeWorkKit({
      employees: [worker("ada", { routingEnabled: true })],
      tasks: [
        boardTask("slow", 1, { title: "Slow to rate", assigneeID: "ada" }),
        boardTask("fast", 2, { title: "Fast to rate", assigneeID: "ada" }),
      ],
    });
    const QUEUED = "Queued — Ada is busy and will pick it up next";
    // The order is made by holding answers until the other side has got as far
    // as it must, not by delays, which a loaded machine would not keep to: the
    // first triage of the slow task answers once the fast task's turn has begun,
    // and that turn ends only once the slow task has queued behind it.
    const k = kit;
    const fastTurnBegun = k.fake.waitForRequests(3);
    const slowQueued = until(() => changes(k, "slow").includes(QUEUED), 15_000);
    // Should a gate never open, the assertions below tell what happened instead.
    for (const gate of [fastTurnBegun, slowQueued]) gate.catch(() => undefined);
    let slowTriages = 0;
    const rate = (level: string, holdUntil?: Promise<unknown>) =>
      step.toolCalls([{ name: "rate_complexity", args: { level } }], { holdUntil });
    kit.fake.setFallback(
      step.respond((r) => {
        if (!isTriage(r)) return step.text("Worked on it.", { holdUntil: slowQueued });
        if (!lastUserText(r).includes("Slow")) return rate("medium");
        return ++slowTriages === 1 ? rate("easy", fastTurnBegun) : rate("easy");
      }),
    );
    kit.state().startWorkIfPossible("slow");
    await kit.fake.waitForRequests(1);
    kit.state().startWorkIfPossible("fast");
    await until(() => kit!.fake.requests.length >= 5 && !kit!.state().busy["ada"], 15_000);

    const kinds = kit.fake.requests.map((r) => (isTriage(r) ? `triage:${lastUserText(r).split("\n")[0]}` : `turn:${lastUserText(r).split("\n")[3]}`));
    expect(kinds).toEqual([
      "triage:Task: Slow to rate",
      "triage:Task: Fast to rate",
      "turn:Title: Fast to rate",
      "triage:Task: Slow to rate",
      "turn:Title: Slow to rate",
    ]);
    expect(changes(kit, "slow")).toEqual([
      "Started working — moved to In Progress",
      "Complexity triaged as easy — working with Claude/claude-haiku-4-5",
      "Queued — Ada is busy and will pick it up next",
      "Complexity triaged as easy — working with Claude/claude-haiku-4-5",
    ]);
  });
});

describe("routeForLevel", () => {
  const e = (over: Partial<EmployeeRecord>) => worker("ada", over);
  it.each([
    ["backup on gemini, easy", e({ backupEnabled: true, backupProvider: "gemini" }), "easy", null, { provider: "gemini", model: "gemini-2.5-flash" }],
    ["backup on gemini, medium", e({ backupEnabled: true, backupProvider: "gemini" }), "medium", null, { provider: "gemini", model: "gemini-2.5-flash" }],
    ["backup on gemini, complex", e({ backupEnabled: true, backupProvider: "gemini" }), "complex", null, { provider: "gemini", model: "gemini-2.5-pro" }],
    ["backup model named, complex", e({ backupEnabled: true, backupProvider: "gemini", backupModel: "g-x" }), "complex", null, { provider: "gemini", model: "g-x" }],
    ["backup on without provider", e({ backupEnabled: true, backupModel: "x" }), "easy", null, null],
    ["backup off", e({ backupEnabled: false, backupProvider: "gemini" }), "medium", null, null],
    ["light tier of another provider", e({ lightProvider: "openai" }), "easy", { provider: "openai", model: "gpt-5-mini" }, null],
    ["light tier model named", e({ lightModel: "tiny" }), "easy", { provider: "anthropic", model: "tiny" }, null],
    ["medium tier default", e({}), "medium", { provider: "anthropic", model: "claude-sonnet-5" }, null],
    ["backup light tier fields", e({ backupEnabled: true, backupProvider: "gemini", backupLightProvider: "openai" }), "easy", null, { provider: "openai", model: "gpt-5-mini" }],
  ] as const)("%s", (_n, employee, level, override, backup) => {
    const route = routeForLevel(employee, level);
    if (override) expect(route.override).toEqual(override);
    else if (level === "complex") expect(route.override).toBeNull();
    expect(route.backup).toEqual(backup);
  });
});
