import { newTask, type ProjectRecord, type TaskRecord } from "./model";
import type { StoreApi } from "./storeTypes";
import { employee, makeKit, seed, type Kit, type RecordingHooks } from "./testing/storeKit";

let kit: Kit;
let store: StoreApi;
let hooks: RecordingHooks;
const s = () => store.getState();
const task = (id: string) => s().data.tasks.find((t) => t.id === id)!;

const ann = employee("Ann");
const bo = employee("Bo");
const cy = employee("Cy Lee");
const web: ProjectRecord = { id: "p-web", name: "Web", goal: "", code: "WEB", paused: false, readme: "", createdAt: "" };

function t(id: string, number: number, over: Partial<TaskRecord> = {}): TaskRecord {
  return { ...newTask(`Task ${number}`), id, number, ...over };
}

beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  kit = await makeKit();
  ({ store, hooks } = kit.window());
  seed(store, { employees: [ann, bo, cy], projects: [web] });
});
afterEach(async () => {
  vi.restoreAllMocks();
  await kit.dispose();
});

describe("numbering", () => {
  it.each([
    [[], 1],
    [[1, 2, 7], 8],
    [[3], 4],
  ])("with tasks %j the next number is %i", (numbers, next) => {
    seed(store, { tasks: numbers.map((n) => t(`t${n}`, n)) });
    expect(s().nextTaskNumber()).toBe(next);
    s().addTask(newTask("new"), "You", false);
    expect(s().data.tasks.at(-1)!.number).toBe(next);
  });

  it("keeps a number the task already has and writes the creation line", () => {
    s().addTask({ ...newTask("numbered"), id: "x", number: 40 }, "Ann", false);
    expect(task("x").number).toBe(40);
    expect(task("x").history.map((h) => [h.author, h.change])).toEqual([["Ann", "Created the task"]]);
    expect(hooks.runTask).not.toHaveBeenCalled();
    expect(s().data.activity).toEqual([]);
  });

  it("starts work when asked", () => {
    s().addTask({ ...newTask("go"), id: "go", assigneeID: ann.id }, "You", true);
    expect(hooks.runTask).toHaveBeenCalledWith(store, "go", ann.id);
  });
});

describe("changeTaskStatus", () => {
  beforeEach(() => seed(store, { employees: [ann, bo], projects: [web], tasks: [t("a", 12, { projectID: "p-web", assigneeID: ann.id, title: "Launch" }), t("sub", 13, { projectID: "p-web", parentTaskID: "a" }), t("loose", 14)] }));

  it("writes nothing, notifies nobody and logs nothing for the same status, but saves", () => {
    const persist = vi.spyOn(s(), "persist");
    store.setState({ persist });
    s().changeTaskStatus("a", "backlog", "Ann");
    expect(task("a").history).toEqual([]);
    expect(hooks.notifyAll).not.toHaveBeenCalled();
    expect(s().data.activity).toEqual([]);
    expect(persist).toHaveBeenCalled();
  });

  it.each([
    ["done", "✅ WEB-12 done", "Done"],
    ["review", "👀 WEB-12 ready for review", "Review"],
    ["blocked", "🙋 WEB-12 needs your input", "Blocked"],
    ["inProgress", null, "In Progress"],
  ] as const)("an employee's move to %s notifies %j and logs the column's label", (status, title, label) => {
    s().changeTaskStatus("a", status, "Ann");
    if (title) expect(hooks.notifyAll).toHaveBeenCalledWith(store, title, "Launch");
    else expect(hooks.notifyAll).not.toHaveBeenCalled();
    const line = task("a").history.at(-1)!;
    expect(line).toMatchObject({ author: "Ann", change: `Moved to ${label}`, fromStatus: "backlog", toStatus: status });
    expect(s().data.activity[0]).toMatchObject({ kind: "task", employeeID: ann.id, text: `Ann moved WEB-12 “Launch” to ${label}` });
  });

  it("notifies nobody when the owner moves a task, and uses the given text", () => {
    s().changeTaskStatus("a", "done", "You", "Closed from the board");
    expect(hooks.notifyAll).not.toHaveBeenCalled();
    expect(task("a").history.at(-1)!.change).toBe("Closed from the board");
    expect(s().data.activity[0].text).toBe("You moved WEB-12 “Launch” to Done");
  });

  it.each([
    ["a", true],
    ["sub", false],
    ["loose", false],
  ])("done on %s refreshes the project document: %s", (id, refreshed) => {
    s().changeTaskStatus(id, "done", "You");
    if (refreshed) expect(hooks.regenerateProjectReadme).toHaveBeenCalledWith(store, "p-web", ann.id);
    else expect(hooks.regenerateProjectReadme).not.toHaveBeenCalled();
  });
});

describe("comments", () => {
  beforeEach(() => seed(store, { employees: [ann, bo, cy], projects: [web], tasks: [t("blk", 3, { status: "blocked", assigneeID: ann.id, projectID: "p-web" })] }));

  it("the assignee's own comment does not unblock its task", () => {
    s().addComment("blk", "ann", "still stuck");
    expect(task("blk").status).toBe("blocked");
    expect(task("blk").comments.map((c) => c.text)).toEqual(["still stuck"]);
  });

  it.each(["You", "Bo"])("a comment by %s unblocks the task and restarts the assignee", (author) => {
    s().addComment("blk", author, "here is the answer");
    expect(task("blk").status).toBe("inProgress");
    expect(task("blk").history.at(-1)).toMatchObject({ author, change: `Unblocked — ${author} answered in the comments`, fromStatus: "blocked", toStatus: "inProgress" });
    expect(hooks.runTask).toHaveBeenCalledWith(store, "blk", ann.id);
  });

  it("prompts a mentioned colleague once, never the assignee or the author", () => {
    s().addComment("blk", "Bo", "@Ann @bo @Cy_Lee @cy lee please look");
    expect(hooks.answerCommentMention.mock.calls.map((c) => c.slice(1))).toEqual([["blk", cy.id, "Bo", "@Ann @bo @Cy_Lee @cy lee please look"]]);
  });

  it.each([
    ["Bo", "see @ormex", "💬 Bo mentioned you on WEB-3"],
    ["You", "note to @you", null],
  ])("%s writing %j notifies %j", (author, text, title) => {
    s().addComment("blk", author, text);
    if (title) expect(hooks.notifyAll).toHaveBeenCalledWith(store, title, text);
    else expect(hooks.notifyAll).not.toHaveBeenCalledWith(store, expect.stringContaining("mentioned you"), expect.anything());
  });

  it("what an employee posts while answering a mention prompts nobody", async () => {
    let finish!: () => void;
    hooks.answerCommentMention.mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    s().addComment("blk", "You", "@Bo what do you think?");
    expect(hooks.answerCommentMention).toHaveBeenCalledTimes(1);
    // Bo answers, mentioning Cy: no new prompt, or two employees could prompt each other for ever.
    s().addComment("blk", "Bo", "@Cy_Lee knows better, ask @You");
    expect(hooks.answerCommentMention).toHaveBeenCalledTimes(1);
    expect(hooks.notifyAll).toHaveBeenCalledWith(store, "💬 Bo mentioned you on WEB-3", "@Cy_Lee knows better, ask @You");
    finish();
    await Promise.resolve();
    await Promise.resolve();
    // Once the answer is over, Bo's mentions prompt again.
    s().addComment("blk", "Bo", "@Cy_Lee one more thing");
    expect(hooks.answerCommentMention).toHaveBeenCalledTimes(2);
  });

  it("what an employee posts while answering a chat mention prompts nobody either", () => {
    hooks.answerChatMention.mockImplementation(() => new Promise<void>(() => undefined));
    s().sendMessage(ann.id, "@Bo can you check task 3?");
    expect(hooks.answerChatMention).toHaveBeenCalledTimes(1);
    s().addComment("blk", "Bo", "@Cy_Lee this one is yours");
    expect(hooks.answerCommentMention).not.toHaveBeenCalled();
  });

  it("a comment on a missing task changes nothing", () => {
    const before = s().data;
    s().addComment("nope", "You", "@Bo hi");
    expect(s().data).toBe(before);
    expect(hooks.answerCommentMention).not.toHaveBeenCalled();
  });
});

describe("attachments and history", () => {
  it("replaces an attachment with the same path but keeps both history lines", () => {
    seed(store, { tasks: [t("a", 1)] });
    const updatedAt = task("a").updatedAt;
    s().attachFile("a", "report.md", "out/report.md", "Ann", true);
    s().attachFile("a", "report.md", "out/report.md", "Ann", true);
    s().attachFile("a", "brief.pdf", "/home/me/brief.pdf", "You", false);
    expect(task("a").attachments.map((x) => x.path)).toEqual(["out/report.md", "/home/me/brief.pdf"]);
    expect(task("a").history.map((h) => h.change)).toEqual(["Produced file “report.md”", "Produced file “report.md”", "Attached file “brief.pdf”"]);
    expect(task("a").updatedAt).toBe(updatedAt);
  });

  it("records a change only on an existing task", () => {
    seed(store, { tasks: [t("a", 1)] });
    s().recordChange("a", "Scheduler", "Note");
    const before = s().data;
    s().recordChange("gone", "You", "x");
    expect(task("a").history.at(-1)).toMatchObject({ author: "Scheduler", change: "Note" });
    expect(s().data).toBe(before);
  });

  it("deleting a parent makes its subtasks top-level and leaves other records as they were", () => {
    seed(store, { tasks: [t("p", 1), t("c1", 2, { parentTaskID: "p" }), t("other", 3)] });
    const other = task("other");
    s().deleteTask("p");
    expect(s().data.tasks.map((x) => [x.id, x.parentTaskID])).toEqual([
      ["c1", null],
      ["other", null],
    ]);
    expect(task("other")).toBe(other);
  });

  it("updateTask replaces the task and stamps updatedAt", () => {
    seed(store, { tasks: [t("a", 1, { updatedAt: "2020-01-01T00:00:00.000Z" })] });
    s().updateTask({ ...task("a"), title: "Renamed" });
    expect(task("a").title).toBe("Renamed");
    expect(task("a").updatedAt).not.toBe("2020-01-01T00:00:00.000Z");
  });
});

describe("startWorkIfPossible", () => {
  const paused: ProjectRecord = { ...web, id: "p-paused", paused: true };

  it.each([
    ["a review task", t("x", 1, { status: "review", assigneeID: ann.id })],
    ["a done task", t("x", 1, { status: "done", assigneeID: ann.id })],
    ["an unassigned task", t("x", 1)],
    ["a task of a removed employee", t("x", 1, { assigneeID: "emp-gone" })],
    ["a task of a paused project", t("x", 1, { assigneeID: ann.id, projectID: "p-paused" })],
    ["a task of a paused employee", t("x", 1, { assigneeID: "emp-pat" })],
  ])("does nothing for %s and leaves no trace", (_, x) => {
    seed(store, { employees: [ann, employee("Pat", { status: "paused" })], projects: [paused], tasks: [x] });
    const before = s().data;
    s().startWorkIfPossible("x");
    expect(hooks.runTask).not.toHaveBeenCalled();
    expect(s().data).toBe(before);
    expect(s().workQueue).toEqual({});
  });

  it("reopens a review task as the owner and starts it", () => {
    seed(store, { employees: [ann], tasks: [t("x", 1, { status: "review", assigneeID: ann.id })] });
    s().startWorkIfPossible("x", true);
    expect(task("x").status).toBe("inProgress");
    expect(task("x").history.at(-1)).toMatchObject({ author: "You", change: "Re-opened — you asked to start work again" });
    expect(hooks.runTask).toHaveBeenCalledWith(store, "x", ann.id);
  });

  it.each(["backlog", "inProgress", "blocked"] as const)("starts a %s task", (status) => {
    seed(store, { employees: [ann], tasks: [t("x", 1, { status, assigneeID: ann.id })] });
    s().startWorkIfPossible("x");
    expect(hooks.runTask).toHaveBeenCalledWith(store, "x", ann.id);
  });

  it("queues work for a busy employee in order, each once, with its history line", () => {
    seed(store, { employees: [ann], tasks: [t("a", 1, { assigneeID: ann.id }), t("b", 2, { assigneeID: ann.id })] });
    store.setState({ busy: { [ann.id]: true } });
    s().startWorkIfPossible("a");
    s().startWorkIfPossible("b");
    s().startWorkIfPossible("a");
    expect(s().workQueue[ann.id]).toEqual(["a", "b"]);
    expect(task("a").history.map((h) => h.change)).toEqual(["Queued — Ann is busy and will pick it up next"]);
    expect(task("a").history[0].author).toBe("Ann");
    expect(hooks.runTask).not.toHaveBeenCalled();
  });

  it("parks a task on a rate-limited employee and queues a second one behind it", () => {
    const until = new Date(Date.now() + 3_600_000).toISOString();
    seed(store, { employees: [{ ...ann, rateLimitedUntil: until }], tasks: [t("a", 1, { assigneeID: ann.id }), t("b", 2, { assigneeID: ann.id })] });
    s().startWorkIfPossible("a");
    const parked = s().data.employees[0];
    expect(parked).toMatchObject({ rateLimitedUntil: until, pendingTaskID: "a" });
    expect(task("a").history).toEqual([]);
    s().startWorkIfPossible("b");
    expect(s().data.employees[0].pendingTaskID).toBe("a");
    expect(s().workQueue[ann.id]).toEqual(["b"]);
    expect(hooks.runTask).not.toHaveBeenCalled();
  });

  it("replaces a pending task that can no longer start", () => {
    const until = new Date(Date.now() + 3_600_000).toISOString();
    seed(store, { employees: [{ ...ann, rateLimitedUntil: until, pendingTaskID: "old" }], tasks: [t("old", 1, { status: "done", assigneeID: ann.id }), t("b", 2, { assigneeID: ann.id })] });
    s().startWorkIfPossible("b");
    expect(s().data.employees[0].pendingTaskID).toBe("b");
  });

  it("starts a task whose rate limit has lapsed", () => {
    seed(store, { employees: [{ ...ann, rateLimitedUntil: "2000-01-01T00:00:00.000Z" }], tasks: [t("a", 1, { assigneeID: ann.id })] });
    s().startWorkIfPossible("a");
    expect(hooks.runTask).toHaveBeenCalledWith(store, "a", ann.id);
  });
});

describe("processQueue", () => {
  it("serves the review first, then one task per turn end", () => {
    seed(store, {
      employees: [ann, bo],
      tasks: [t("r", 1, { status: "review", assigneeID: bo.id }), t("a", 2, { assigneeID: ann.id }), t("b", 3, { assigneeID: ann.id })],
    });
    store.setState({ reviewQueue: { [ann.id]: ["r"] }, workQueue: { [ann.id]: ["a", "b"] } });
    s().processQueue(ann.id);
    expect(hooks.runReview).toHaveBeenCalledWith(store, "r", ann.id);
    expect(hooks.runTask).not.toHaveBeenCalled();
    s().processQueue(ann.id);
    expect(hooks.runTask.mock.calls.map((c) => c[1])).toEqual(["a"]);
    s().processQueue(ann.id);
    expect(hooks.runTask.mock.calls.map((c) => c[1])).toEqual(["a", "b"]);
    expect(s().workQueue[ann.id]).toEqual([]);
  });

  it("goes past entries that can no longer start instead of leaving an idle employee stuck", () => {
    seed(store, {
      employees: [ann],
      projects: [{ ...web, paused: true }],
      tasks: [t("done", 1, { status: "done", assigneeID: ann.id }), t("paused", 2, { assigneeID: ann.id, projectID: web.id }), t("ok", 3, { assigneeID: ann.id }), t("later", 4, { assigneeID: ann.id })],
    });
    store.setState({ reviewQueue: { [ann.id]: ["deleted-review", "done"] }, workQueue: { [ann.id]: ["deleted", "done", "paused", "ok", "later"] } });
    s().processQueue(ann.id);
    expect(hooks.runReview).not.toHaveBeenCalled();
    expect(hooks.runTask.mock.calls.map((c) => c[1])).toEqual(["ok"]);
    expect(s().workQueue[ann.id]).toEqual(["later"]);
  });

  it("starts a reassigned entry for its current assignee and goes on when that one took it", () => {
    seed(store, { employees: [ann, bo], tasks: [t("moved", 1, { assigneeID: bo.id }), t("mine", 2, { assigneeID: ann.id })] });
    store.setState({ busy: { [bo.id]: true }, workQueue: { [ann.id]: ["moved", "mine"] } });
    s().processQueue(ann.id);
    expect(s().workQueue[bo.id]).toEqual(["moved"]);
    expect(hooks.runTask.mock.calls.map((c) => c.slice(1))).toEqual([["mine", ann.id]]);
  });

  it("stops at a rate-limited employee's own entry rather than cycling its queue", () => {
    const until = new Date(Date.now() + 3_600_000).toISOString();
    seed(store, { employees: [{ ...ann, rateLimitedUntil: until, pendingTaskID: "p" }], tasks: [t("p", 1, { assigneeID: ann.id }), t("a", 2, { assigneeID: ann.id }), t("b", 3, { assigneeID: ann.id })] });
    store.setState({ workQueue: { [ann.id]: ["a", "b"] } });
    s().processQueue(ann.id);
    expect(s().workQueue[ann.id]).toEqual(["b", "a"]);
    expect(hooks.runTask).not.toHaveBeenCalled();
  });
});

describe("projects", () => {
  it("adds, updates and rewrites the document of a project", () => {
    const p: ProjectRecord = { ...web, id: "p2", code: "P2" };
    s().addProject(p);
    s().updateProject({ ...p, paused: true });
    s().setProjectReadme("p2", "# New", "Ann");
    expect(s().data.projects.find((x) => x.id === "p2")).toMatchObject({ paused: true, readme: "# New" });
    expect(s().data.projects[0]).toBe(web);
  });
});

describe("identity", () => {
  it("a status change replaces only the task it touches", () => {
    seed(store, { employees: [ann], tasks: [t("a", 1), t("b", 2, { comments: [{ id: "c", author: "You", text: "x", date: "" }] })] });
    const before = s().data;
    s().changeTaskStatus("b", "done", "You");
    const after = s().data;
    expect(after.tasks[0]).toBe(before.tasks[0]);
    expect(after.tasks[1]).not.toBe(before.tasks[1]);
    expect(after.tasks[1].comments).toBe(before.tasks[1].comments);
    expect(after.employees).toBe(before.employees);
    expect(after.settings).toBe(before.settings);
    expect(after.projects).toBe(before.projects);
  });
});
