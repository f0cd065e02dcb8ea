// Spend is kept per local month: pin a zone west of UTC, where a late evening
// is already the next day in UTC.
const previousTZ = process.env.TZ;
process.env.TZ = "America/New_York";

import type { ChatMessage } from "./model";
import { boardTask, makeWorkflowKit, staff, type WorkflowKit } from "./testing/storeKit";

let kit: WorkflowKit;
afterEach(async () => {
  await kit?.close();
});
afterAll(() => {
  if (previousTZ === undefined) delete process.env.TZ;
  else process.env.TZ = previousTZ;
});

function message(role: ChatMessage["role"], text = "hi"): ChatMessage {
  return { id: `m-${Math.random()}`, role, text, date: "2026-03-01T00:00:00.000Z" };
}

describe("spend and the monthly budget", () => {
  it("budget 10: 6 then 5 pauses the employee once, with the budget in the notice", async () => {
    kit = await makeWorkflowKit({ employees: [staff("ann", { monthlyBudget: 10 })] }, { now: new Date(2026, 2, 10, 12) });
    kit.state().recordSpend("ann", 6, 1000);
    expect(kit.employee("ann")!.status).toBe("active");
    kit.state().recordSpend("ann", 5, 900);
    expect(kit.employee("ann")).toMatchObject({ status: "paused", monthlySpend: { "2026-03": 11 }, monthlyTokens: { "2026-03": 1900 } });
    kit.state().recordSpend("ann", 1, 10);
    expect(kit.notices()).toEqual([{ title: "Ann paused", body: "Hit the monthly budget of $10.00" }]);
    expect(kit.employee("ann")!.monthlySpend["2026-03"]).toBe(12);
  });

  it("budget 0 never pauses", async () => {
    kit = await makeWorkflowKit({ employees: [staff("ann")] }, { now: new Date(2026, 2, 10, 12) });
    for (let i = 0; i < 5; i++) kit.state().recordSpend("ann", 1000, 1);
    expect(kit.employee("ann")!.status).toBe("active");
    expect(kit.notices()).toEqual([]);
  });

  it("23:30 local on 31 January counts for January although UTC is in February", async () => {
    const lateJan31 = new Date(2026, 0, 31, 23, 30);
    expect(lateJan31.toISOString().startsWith("2026-02-01")).toBe(true);
    kit = await makeWorkflowKit({ employees: [staff("ann", { monthlySpend: { "2026-01": 1 } })] }, { now: lateJan31 });
    kit.state().recordSpend("ann", 2.5, 300);
    expect(kit.employee("ann")!.monthlySpend).toEqual({ "2026-01": 3.5 });
    expect(kit.employee("ann")!.monthlyTokens).toEqual({ "2026-01": 300 });
  });

  it("an amount that is not a number does not void the month's total", async () => {
    kit = await makeWorkflowKit({ employees: [staff("ann", { monthlyBudget: 5 })] }, { now: new Date(2026, 2, 10, 12) });
    kit.state().recordSpend("ann", Number.NaN, Number.NaN);
    kit.state().recordSpend("ann", 6, 10);
    expect(kit.employee("ann")).toMatchObject({ status: "paused", monthlySpend: { "2026-03": 6 }, monthlyTokens: { "2026-03": 10 } });
  });
});

describe("rate limits", () => {
  const until = new Date(2026, 2, 10, 13).toISOString();

  it("the first check after the pause clears it and restarts the pending task", async () => {
    kit = await makeWorkflowKit({ employees: [staff("ann")], tasks: [boardTask("t1", 1, { assigneeID: "ann", status: "inProgress" })] }, { now: new Date(2026, 2, 10, 12) });
    kit.state().setRateLimited("ann", until, "t1");
    expect(kit.employee("ann")).toMatchObject({ rateLimitedUntil: until, pendingTaskID: "t1" });

    kit.state().resumeRateLimited();
    expect(kit.employee("ann")!.rateLimitedUntil).toBe(until);
    expect(kit.callsOf("runTask")).toEqual([]);

    kit.clock.now = new Date(2026, 2, 10, 13, 2);
    kit.state().resumeRateLimited();
    expect(kit.employee("ann")).toMatchObject({ rateLimitedUntil: null, pendingTaskID: null });
    expect(kit.callsOf("runTask")).toEqual([["t1", "ann"]]);
  });

  it("without a pending task only the fields are cleared; an unreadable end time does not hold for ever", async () => {
    kit = await makeWorkflowKit({ employees: [staff("ann"), staff("bo", { rateLimitedUntil: "later", pendingTaskID: null })] }, { now: new Date(2026, 2, 10, 12) });
    kit.state().setRateLimited("ann", until);
    kit.clock.now = new Date(2026, 2, 10, 14);
    kit.state().resumeRateLimited();
    expect(kit.employee("ann")).toMatchObject({ rateLimitedUntil: null, pendingTaskID: null });
    expect(kit.employee("bo")).toMatchObject({ rateLimitedUntil: null, pendingTaskID: null });
    expect(kit.callsOf("runTask")).toEqual([]);
  });

  // Ann is paused with task A pending and task B queued behind it; then the
  // owner does something to A before the pause ends.
  it.each<[string, (k: WorkflowKit) => void, unknown[][]]>([
    ["A still waits: A starts, B stays queued", () => undefined, [["a", "ann"]]],
    ["A finished: B starts", (k) => k.state().changeTaskStatus("a", "done", "You"), [["b", "ann"]]],
    ["A deleted: B starts", (k) => k.state().deleteTask("a"), [["b", "ann"]]],
    ["A's project paused: B starts", (k) => k.state().updateTask({ ...k.task("a")!, projectID: "held" }), [["b", "ann"]]],
    ["A handed to Bo: both start", (k) => k.state().updateTask({ ...k.task("a")!, assigneeID: "bo" }), [["a", "bo"], ["b", "ann"]]],
  ])("a task queued behind the pending one is not left behind: %s", async (_name, meanwhile, started) => {
    kit = await makeWorkflowKit(
      {
        employees: [staff("ann"), staff("bo")],
        projects: [{ id: "held", name: "Held", goal: "", code: "HLD", paused: true, readme: "", createdAt: until }],
        tasks: [boardTask("a", 1, { assigneeID: "ann" }), boardTask("b", 2, { assigneeID: "ann" })],
      },
      { now: new Date(2026, 2, 10, 12) },
    );
    kit.state().setRateLimited("ann", until);
    kit.state().startWorkIfPossible("a");
    kit.state().startWorkIfPossible("b");
    expect(kit.employee("ann")!.pendingTaskID).toBe("a");
    expect(kit.state().workQueue.ann).toEqual(["b"]);
    expect(kit.task("b")!.history.map((h) => h.change)).toEqual(["Queued — Ann is paused by a rate limit and will pick it up when the pause ends"]);

    meanwhile(kit);
    kit.clock.now = new Date(2026, 2, 10, 13, 2);
    kit.state().resumeRateLimited();
    expect(kit.callsOf("runTask")).toEqual(started);
  });

  it("a paused employee keeps the tasks queued behind the pause", async () => {
    kit = await makeWorkflowKit({ employees: [staff("ann")], tasks: [boardTask("a", 1, { assigneeID: "ann" }), boardTask("b", 2, { assigneeID: "ann" })] }, { now: new Date(2026, 2, 10, 12) });
    kit.state().setRateLimited("ann", until);
    kit.state().startWorkIfPossible("a");
    kit.state().startWorkIfPossible("b");
    kit.state().updateEmployee({ ...kit.employee("ann")!, status: "paused" });
    kit.clock.now = new Date(2026, 2, 10, 13, 2);
    kit.state().resumeRateLimited();
    expect(kit.callsOf("runTask")).toEqual([]);
    expect(kit.state().workQueue.ann).toEqual(["b"]);
  });
});

describe("chats and unread counts", () => {
  it.each<[string, ChatMessage["role"], string | null, number]>([
    ["a reply to a closed chat counts", "assistant", null, 1],
    ["a notice to a closed chat counts", "system", "bo", 1],
    ["a reply to the open chat does not", "assistant", "ann", 0],
    ["the owner's own message never does", "user", null, 0],
  ])("%s", async (_name, role, open, unread) => {
    kit = await makeWorkflowKit({ employees: [staff("ann"), staff("bo")] });
    if (open) kit.state().markChatRead(open);
    kit.state().appendMessage("ann", message(role));
    expect(kit.data().conversations.ann).toHaveLength(1);
    expect(kit.state().unread.ann ?? 0).toBe(unread);
  });

  it("clearing one chat keeps its count; clearing all zeroes every count", async () => {
    kit = await makeWorkflowKit({ employees: [staff("ann"), staff("bo")] });
    kit.state().appendMessage("ann", message("assistant"));
    kit.state().appendMessage("bo", message("assistant"));
    kit.state().appendMessage("bo", message("system"));
    expect(kit.state().totalUnread()).toBe(3);
    kit.state().clearConversation("ann");
    expect(kit.data().conversations.ann).toBeUndefined();
    expect(kit.state().totalUnread()).toBe(3);
    kit.state().markChatRead("bo");
    expect([kit.state().currentChat, kit.state().totalUnread()]).toEqual(["bo", 1]);
    kit.state().clearAllConversations();
    expect(kit.data().conversations).toEqual({});
    expect(kit.state().totalUnread()).toBe(0);
  });

  it("a message for an unknown employee starts no chat", async () => {
    kit = await makeWorkflowKit({ employees: [staff("ann")] });
    kit.state().appendMessage("gone", message("assistant"));
    expect(kit.data().conversations).toEqual({});
    expect(kit.state().unread).toEqual({});
  });

  it("sendMessage starts the turn and prompts every mentioned colleague but the addressed one", async () => {
    kit = await makeWorkflowKit({ employees: [staff("ann"), staff("bo"), staff("cy", { name: "Cy Lee" })] });
    kit.state().setBusy("ann", true, "model");
    const text = "@Bo and @Cy_Lee, please help @Ann";
    kit.state().sendMessage("ann", text);
    expect(kit.callsOf("runAgentTurn")).toEqual([["ann", text]]);
    expect(kit.callsOf("answerChatMention")).toEqual([
      ["bo", "You", text, "Ann"],
      ["cy", "You", text, "Ann"],
    ]);
  });
});

describe("hiring, changing and removing", () => {
  it("hiring logs the new employee; a change replaces the record as a whole", async () => {
    kit = await makeWorkflowKit();
    kit.state().addEmployee(staff("ann", { title: "Writer" }));
    expect(kit.data().activity[0]).toMatchObject({ kind: "employee", employeeID: "ann", text: "Hired Ann as Writer" });
    const { shellAskFirst: _dropped, ...rest } = staff("ann", { title: "Editor", shellAskFirst: true });
    kit.state().updateEmployee({ ...kit.employee("ann")!, shellAskFirst: true });
    kit.state().updateEmployee({ ...rest, title: "Editor" });
    expect(kit.employee("ann")).toEqual({ ...rest, title: "Editor" });
  });

  it("removing first stops its work and denies its approvals, then drops it and its chat only", async () => {
    kit = await makeWorkflowKit({
      employees: [staff("ann"), staff("bo", { managerID: "ann" })],
      tasks: [boardTask("t1", 1, { assigneeID: "ann" })],
      skills: [{ id: "s1", employeeID: "ann", name: "Deploy", summary: "", content: "", uses: 0, createdAt: "2026-01-01T00:00:00.000Z" }],
    });
    kit.state().setBusy("ann", true, "model");
    kit.state().appendMessage("ann", message("assistant"));
    const answer = kit.state().requestApproval({ kind: "terminal", employeeID: "ann", taskID: null, title: "Run a terminal command", detail: "make deploy" });

    kit.state().removeEmployee("ann");
    expect(kit.state().approvals).toEqual([]);
    await expect(answer).resolves.toBe("deny");
    expect(kit.callsOf("cancelAgentTurn")).toEqual([["ann"]]);
    expect(kit.data().employees.map((e) => e.id)).toEqual(["bo"]);
    expect(kit.data().conversations.ann).toBeUndefined();
    expect(kit.task("t1")!.assigneeID).toBe("ann");
    expect(kit.data().skills).toHaveLength(1);
    expect(kit.employee("bo")!.managerID).toBe("ann");
  });
});
