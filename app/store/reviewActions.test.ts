import { newConnector } from "../connectors/records";
import { defaultSettings, type CompanySettings, type TaskRecord } from "./model";
import { APPROVAL_TIMEOUT_MS } from "./reviewActions";
import { SECRET_MASK } from "./secretMask";
import { boardTask, makeWorkflowKit, staff, type WorkflowKit } from "./testing/storeKit";

let kit: WorkflowKit;
afterEach(async () => {
  vi.useRealTimers();
  await kit?.close();
});

// Ann and Bo report to Mia; Bo has no manager of his own in "solo"; Pat is paused.
const ann = staff("ann", { managerID: "mia" });
const bo = staff("bo");
const mia = staff("mia");
const pat = staff("pat", { status: "paused" });

async function company(settings: Partial<CompanySettings>, tasks: TaskRecord[]) {
  kit = await makeWorkflowKit({ employees: [ann, bo, mia, pat], tasks, settings: { ...defaultSettings(), ...settings } });
  return kit;
}

function lastHistory(taskId: string) {
  const h = kit.task(taskId)!.history;
  return h[h.length - 1];
}

describe("finishTaskByAgent", () => {
  it.each<[string, Partial<CompanySettings>, Partial<TaskRecord>, string, "done" | "review", string, string, boolean]>([
    ["review off: the assignee's done is done", { reviewMode: "off" }, { assigneeID: "ann" }, "ann", "done", "done", "Moved to Done", false],
    ["review off: the assignee's review waits for the owner", { reviewMode: "off" }, { assigneeID: "ann" }, "ann", "review", "review", "Moved to Review", false],
    ["manager mode: sent to the manager", { reviewMode: "manager" }, { assigneeID: "ann" }, "ann", "done", "review", "Sent to Mia for review", true],
    // Review is on but nobody can review: the owner reviews instead of the task closing unreviewed.
    ["manager mode, no manager: the owner reviews", { reviewMode: "manager" }, { assigneeID: "bo" }, "bo", "done", "review", "Moved to Review", false],
    ["reviewer mode naming the assignee: its manager", { reviewMode: "reviewer", reviewerID: "ann" }, { assigneeID: "ann" }, "ann", "done", "review", "Sent to Mia for review", true],
    ["reviewer mode naming a paused employee: the owner", { reviewMode: "reviewer", reviewerID: "pat" }, { assigneeID: "ann" }, "ann", "done", "review", "Moved to Review", false],
    ["a subtask skips review", { reviewMode: "manager" }, { assigneeID: "ann", parentTaskID: "parent" }, "ann", "done", "done", "Moved to Done", false],
    ["another employee's done is done", { reviewMode: "manager" }, { assigneeID: "ann" }, "bo", "done", "done", "Moved to Done", false],
  ])("%s", async (_name, settings, over, by, status, endStatus, historyText, reviewStarted) => {
    await company(settings, [boardTask("t1", 4, { status: "inProgress", ...over })]);
    kit.state().finishTaskByAgent("t1", status, kit.employee(by)!);
    expect(kit.task("t1")!.status).toBe(endStatus);
    expect(lastHistory("t1")).toMatchObject({ author: kit.employee(by)!.name, change: historyText, toStatus: endStatus });
    expect(kit.callsOf("runReview")).toEqual(reviewStarted ? [["t1", "mia"]] : []);
  });

  it("a subtask's done notifies the owner at once", async () => {
    await company({ reviewMode: "manager" }, [boardTask("t1", 4, { status: "inProgress", assigneeID: "ann", parentTaskID: "p" })]);
    kit.state().finishTaskByAgent("t1", "done", ann);
    expect(kit.notices()).toContainEqual({ title: "✅ ORMEX-4 done", body: "Task 4" });
  });

  it("a task that does not exist changes nothing", async () => {
    await company({ reviewMode: "manager" }, []);
    const before = kit.data();
    kit.state().finishTaskByAgent("missing", "done", ann);
    expect(kit.data()).toBe(before);
  });
});

describe("review rounds", () => {
  it("after two change requests the third done goes to the owner", async () => {
    await company({ reviewMode: "manager", maxReviewRounds: 2 }, [boardTask("t1", 7, { status: "inProgress", assigneeID: "ann" })]);
    const s = kit.state;

    for (const round of [1, 2]) {
      s().finishTaskByAgent("t1", "done", ann);
      expect(lastHistory("t1").change).toBe("Sent to Mia for review");
      s().requestReviewChanges("t1", mia, `fix part ${round}`);
      expect(kit.task("t1")).toMatchObject({ status: "inProgress", reviewRounds: round });
      expect(kit.task("t1")!.comments.at(-1)).toMatchObject({ author: "Mia", text: `🔁 Changes requested: fix part ${round}` });
      expect(kit.task("t1")!.history.some((h) => h.change === `Changes requested by Mia (round ${round})`)).toBe(true);
    }
    // Each change request restarts the assignee on the feedback.
    expect(kit.callsOf("runTask")).toEqual([["t1", "ann"], ["t1", "ann"]]);

    s().finishTaskByAgent("t1", "done", ann);
    expect(kit.task("t1")!.status).toBe("review");
    expect(lastHistory("t1")).toMatchObject({ author: "Ann", change: "Review rounds used up (2) — sent to you for the final review" });
    expect(kit.callsOf("runReview")).toHaveLength(2);
    expect(kit.notices().filter((n) => n.title === "👀 ORMEX-7 ready for review")).toHaveLength(3);
  });

  it("approval: comment with the note, done, the reviewer named in the history", async () => {
    await company({ reviewMode: "manager" }, [boardTask("t1", 3, { status: "review", assigneeID: "ann", updatedAt: "2026-01-01T00:00:00.000Z" })]);
    kit.state().approveReview("t1", mia, "looks good");
    const t = kit.task("t1")!;
    expect(t.status).toBe("done");
    expect(t.comments.at(-1)).toMatchObject({ author: "Mia", text: "✅ Review approved: looks good" });
    expect(lastHistory("t1")).toMatchObject({ author: "Mia", change: "Approved in review by Mia", fromStatus: "review", toStatus: "done" });
    expect(kit.notices()).toContainEqual({ title: "✅ ORMEX-3 done", body: "Task 3" });

    kit.state().updateTask({ ...kit.task("t1")!, status: "review" });
    kit.state().approveReview("t1", mia);
    expect(kit.task("t1")!.comments.at(-1)!.text).toBe("✅ Review approved");
  });
});

describe("startReview", () => {
  it("a busy reviewer gets the review queued once", async () => {
    await company({ reviewMode: "manager" }, [boardTask("t1", 5, { status: "review", assigneeID: "ann" })]);
    kit.state().setBusy("mia", true, "model");
    kit.state().startReview("t1", "mia");
    kit.state().startReview("t1", "mia");
    expect(kit.state().reviewQueue.mia).toEqual(["t1"]);
    const queued = kit.task("t1")!.history.filter((h) => h.change === "Review queued — Mia will review it next");
    expect(queued).toHaveLength(1);
    expect(queued[0].author).toBe("Mia");
    expect(kit.callsOf("runReview")).toEqual([]);
  });

  it.each([
    ["the task is not in review", { status: "inProgress" as const }, "mia"],
    ["the reviewer does not exist", {}, "gone"],
  ])("does nothing when %s", async (_name, over, reviewer) => {
    await company({ reviewMode: "manager" }, [boardTask("t1", 5, { status: "review", assigneeID: "ann", ...over })]);
    kit.state().startReview("t1", reviewer);
    expect(kit.callsOf("runReview")).toEqual([]);
    expect(kit.task("t1")!.history).toEqual([]);
  });
});

describe("approvals", () => {
  const terminal = { kind: "terminal" as const, employeeID: "ann", taskID: "t1", title: "Run a terminal command" };

  it("asks in the chat, the log, the task history and a notice, then waits", async () => {
    await company({}, [boardTask("t1", 2, { assigneeID: "ann" })]);
    const detail = "x".repeat(600);
    const answer = kit.state().requestApproval({ ...terminal, detail });

    const [pending] = kit.state().approvals;
    expect(pending).toMatchObject({ ...terminal, detail });
    expect(pending.id).toMatch(/^[0-9a-f-]{36}$/);
    const chat = kit.data().conversations.ann;
    expect(chat.at(-1)).toMatchObject({ role: "system", text: `⏸ Waiting for your approval — Run a terminal command:\n${"x".repeat(500)}` });
    expect(kit.state().unread.ann).toBe(1);
    expect(kit.data().activity[0]).toMatchObject({ kind: "tool", employeeID: "ann", text: "Ann is waiting for approval: Run a terminal command" });
    expect(lastHistory("t1")).toMatchObject({ author: "Ann", change: "Waiting for your approval: Run a terminal command" });
    expect(kit.notices()).toEqual([{ title: "🔐 Ann needs your approval", body: `Run a terminal command: ${"x".repeat(120)}` }]);

    kit.state().resolveApproval(pending.id, "allowOnce");
    await expect(answer).resolves.toBe("allowOnce");
    expect(kit.state().approvals).toEqual([]);
  });

  it("is denied after one hour without an answer", async () => {
    vi.useFakeTimers();
    await company({}, [boardTask("t1", 2, { assigneeID: "ann" })]);
    let answer: string | null = null;
    void kit.state().requestApproval({ ...terminal, detail: "rm -rf build" }).then((a) => (answer = a));

    await vi.advanceTimersByTimeAsync(APPROVAL_TIMEOUT_MS - 1);
    expect(answer).toBeNull();
    expect(kit.state().approvals).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(1);
    expect(answer).toBe("deny");
    expect(kit.state().approvals).toEqual([]);
    expect(kit.data().activity[0].text).toBe("You denied Ann: Run a terminal command");
  });

  it.each([
    ["deny", "You denied Ann: Run a terminal command"],
    ["allowOnce", "You approved Ann: Run a terminal command"],
    ["alwaysAllow", "You always-allowed Ann: Run a terminal command"],
  ] as const)("answer %s is logged as “%s”, once; its time-out then does nothing", async (given, line) => {
    vi.useFakeTimers();
    await company({}, []);
    const answer = kit.state().requestApproval({ ...terminal, taskID: null, detail: "ls" });
    const id = kit.state().approvals[0].id;
    kit.state().resolveApproval(id, given);
    kit.state().resolveApproval(id, "deny");
    await vi.advanceTimersByTimeAsync(APPROVAL_TIMEOUT_MS);
    await expect(answer).resolves.toBe(given);
    expect(kit.data().activity.map((a) => a.text)).toEqual([line, "Ann is waiting for approval: Run a terminal command"]);
  });

  it("denyApprovals answers only that employee's approvals; stopping a busy employee denies at once", async () => {
    await company({}, []);
    const a1 = kit.state().requestApproval({ ...terminal, taskID: null, detail: "one" });
    const b1 = kit.state().requestApproval({ ...terminal, employeeID: "bo", taskID: null, detail: "two" });
    const a2 = kit.state().requestApproval({ ...terminal, taskID: null, detail: "three" });
    kit.state().denyApprovals("ann");
    await expect(Promise.all([a1, a2])).resolves.toEqual(["deny", "deny"]);
    expect(kit.state().approvals.map((a) => a.employeeID)).toEqual(["bo"]);

    kit.state().setBusy("bo", true, "model");
    kit.state().requestCancelWork("bo");
    await expect(b1).resolves.toBe("deny");
  });

  it("an approval of a removed employee still works, as “An employee” and “Employee”", async () => {
    await company({}, []);
    const answer = kit.state().requestApproval({ ...terminal, employeeID: "gone", taskID: null, detail: "ls" });
    kit.state().resolveApproval(kit.state().approvals[0].id, "allowOnce");
    await expect(answer).resolves.toBe("allowOnce");
    expect(kit.notices()[0].title).toBe("🔐 An employee needs your approval");
    expect(kit.data().activity.map((a) => a.text)).toEqual(["You approved Employee: Run a terminal command", "An employee is waiting for approval: Run a terminal command"]);
  });

  it("a connector's header and environment values never reach the notice, the chat line or the log", async () => {
    const connector = { ...newConnector("Database"), headers: { Authorization: "Bearer hdr-token-0123" }, env: { DB_PASSWORD: "env-pass-4567" } };
    kit = await makeWorkflowKit({ employees: [ann, bo, mia, pat], settings: defaultSettings(), connectors: [connector] });
    const detail = "psql --password env-pass-4567 -H hdr-token-0123";
    void kit.state().requestApproval({ ...terminal, taskID: null, title: "Run env-pass-4567", detail });
    const texts = [...kit.notices().flatMap((n) => [n.title, n.body]), kit.data().conversations.ann.at(-1)!.text, ...kit.data().activity.map((a) => a.text)];
    expect(texts.join("\n")).toContain(SECRET_MASK);
    for (const secret of ["hdr-token-0123", "env-pass-4567"]) expect(texts.join("\n")).not.toContain(secret);
  });

  it("keys and service credentials never reach the notice or the chat line, even cut at the limit", async () => {
    await company({ openaiKey: "sk-proj-0123456789abcdef", serviceCredentials: "GITHUB_TOKEN=ghp_ABCDEFGHIJKLMNOP" }, []);
    // The token straddles the notice's 120-character cut: cutting first would leak its start.
    const detail = `${"a".repeat(110)} ghp_ABCDEFGHIJKLMNOP && curl -H "Bearer sk-proj-0123456789abcdef"`;
    void kit.state().requestApproval({ ...terminal, taskID: null, detail });
    const [notice] = kit.notices();
    expect(notice.body).not.toContain("ghp_");
    expect(notice.body).toBe(`Run a terminal command: ${"a".repeat(110)} ${SECRET_MASK} &&`);
    const chat = kit.data().conversations.ann.at(-1)!.text;
    expect(chat).not.toContain("ghp_ABCDEFGHIJKLMNOP");
    expect(chat).not.toContain("sk-proj-0123456789abcdef");
    expect(chat).toContain(`Bearer ${SECRET_MASK}`);
    // The approval itself keeps the real command: the owner decides on what will run.
    expect(kit.state().approvals[0].detail).toBe(detail);
  });
});
