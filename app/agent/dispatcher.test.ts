import { access, readFile } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { newID, type ConnectorRecord, type EmployeeRecord, type ProjectRecord } from "../store/model";
import { resetConnectorRuntime, installConnectorRuntime } from "./connectorSeam";
import { dispatchToolCall, type DispatchOptions } from "./dispatcher";
import { workspaceFolder } from "./workspace";
import { COMPANY_ID, boardTask, makeAgentKit, testSettings, until, worker, type AgentKit } from "./testing/agentKit";

let kit: AgentKit;
afterEach(async () => {
  vi.useRealTimers();
  resetConnectorRuntime();
  await kit?.close();
});

function call(name: string, args: Record<string, unknown> = {}, as = "ada", options: DispatchOptions = {}, depth = 0) {
  const caller = kit.employee(as) as EmployeeRecord;
  return dispatchToolCall(kit.store, { id: newID(), name, args }, caller, depth, options);
}

const project: ProjectRecord = { id: "p1", name: "Web", goal: "", code: "WEB", paused: false, readme: "", createdAt: "" };

async function board() {
  kit = await makeAgentKit({
    employees: [worker("ada"), worker("bo", { title: "Writer", department: "Ops", provider: "openai", modelID: "gpt-5" })],
    projects: [project],
    tasks: [
      boardTask("t1", 1, { title: "Landing page", projectID: "p1", assigneeID: "ada", priority: "high" }),
      boardTask("t2", 2, { title: "Docs", assigneeID: "gone" }),
    ],
  });
}

describe("task tools", () => {
  it("lists the board, and says when it is empty", async () => {
    await board();
    expect(await call("list_tasks")).toBe("- WEB-1: Landing page [backlog] assignee=Ada\n- ORMEX-2: Docs [backlog] assignee=unassigned");
    kit.store.setState({ data: { ...kit.data(), tasks: [] } });
    expect(await call("list_tasks")).toBe("The task board is empty.");
  });

  it("creates a task for a teammate and starts it; for nobody it goes to the caller and waits", async () => {
    await board();
    expect(await call("create_task", { title: "Blog", details: "d", priority: "urgent", assign_to: "BO" })).toBe(
      'Task "Blog" created (ORMEX-3), assigned to Bo.',
    );
    expect(kit.data().tasks[2]).toMatchObject({ title: "Blog", details: "d", priority: "urgent", assigneeID: "bo", number: 3 });
    expect(kit.callsOf("runTask")).toEqual([[kit.data().tasks[2].id, "bo"]]);

    expect(await call("create_task", { title: "Mine", assign_to: "Nobody" })).toBe('Task "Mine" created (ORMEX-4), assigned to Ada.');
    expect(kit.data().tasks[3]).toMatchObject({ assigneeID: "ada", status: "backlog", priority: "medium" });
    expect(kit.callsOf("runTask")).toHaveLength(1);
  });

  it.each([
    [{}, 'Missing required argument for create_task: "title".'],
    [{ title: ["x"] }, 'Invalid argument "title" for create_task: expected text, got a list.'],
    [{ title: "X", priority: "asap" }, 'Unknown priority "asap" — use one of: low, medium, high, urgent.'],
  ])("refuses create_task %j and creates nothing", async (args, text) => {
    await board();
    expect(await call("create_task", args)).toBe(text);
    expect(kit.data().tasks).toHaveLength(2);
  });

  it("creates a subtask in the parent's project with its priority", async () => {
    await board();
    expect(await call("create_subtask", { parent: "web-1", title: "Hero", assign_to: "bo" })).toBe(
      'Subtask "Hero" created under "Landing page".',
    );
    const sub = kit.data().tasks[2];
    expect(sub).toMatchObject({ parentTaskID: "t1", projectID: "p1", priority: "high", assigneeID: "bo" });
    expect(kit.task("t1")!.history.at(-1)!.change).toBe("Added subtask “Hero” (→ Bo)");
    expect(await call("create_subtask", { parent: "nope", title: "x" })).toBe('No task matching "nope".');
  });

  it("assigns a task and starts it, or names the miss", async () => {
    await board();
    expect(await call("assign_task", { task: "#2", assign_to: "bo" })).toBe('"Docs" assigned to Bo — they start automatically.');
    expect(kit.task("t2")!.assigneeID).toBe("bo");
    expect(kit.task("t2")!.history.at(-1)!.change).toBe("Reassigned to Bo");
    expect(kit.callsOf("runTask")).toEqual([["t2", "bo"]]);
    expect(await call("assign_task", { task: "2", assign_to: "Zed" })).toBe('No employee named "Zed".');
    expect(await call("assign_task", { task: " ", assign_to: "bo" })).toBe('No task matching " ".');
  });

  it.each([
    ["review off", {}, 0, "ada", "WEB-1 is now done.", "done"],
    ["a reviewer", { reviewMode: "reviewer", reviewerID: "bo" }, 0, "ada", "WEB-1 is now in Review — Bo will check your work. You're done with it unless they send it back.", "review"],
    ["rounds used up", { reviewMode: "reviewer", reviewerID: "bo", maxReviewRounds: 2 }, 2, "ada", "WEB-1 is now review.", "review"],
    ["not the assignee", { reviewMode: "reviewer", reviewerID: "bo" }, 0, "bo", "WEB-1 is now done.", "done"],
  ] as const)("update_task_status done with %s", async (_case, settings, rounds, as, text, status) => {
    await board();
    kit.store.setState({
      data: {
        ...kit.data(),
        settings: testSettings(settings),
        tasks: kit.data().tasks.map((t) => (t.id === "t1" ? { ...t, status: "inProgress", reviewRounds: rounds } : t)),
      },
    });
    expect(await call("update_task_status", { task: "WEB-1", status: "done" }, as)).toBe(text);
    expect(kit.task("t1")!.status).toBe(status);
    expect(kit.callsOf("runReview")).toEqual(text.includes("will check") ? [["t1", "bo"]] : []);
  });

  it("refuses a status outside the task states", async () => {
    await board();
    expect(await call("update_task_status", { task: "1", status: "finished" })).toBe(
      'Unknown status "finished" — use one of: backlog, inProgress, blocked, review, done.',
    );
    expect(await call("update_task_status", { task: "1" })).toBe('Missing required argument for update_task_status: "status".');
    expect(kit.task("t1")!.status).toBe("backlog");
  });

  it("comments, attaches deliverables and asks for input", async () => {
    await board();
    expect(await call("add_task_comment", { task: 1, comment: "Progress" })).toBe("Comment added to WEB-1.");
    expect(kit.task("t1")!.comments.at(-1)).toMatchObject({ author: "Ada", text: "Progress" });
    expect(await call("add_task_comment", { task: 1 })).toBe('Missing required argument for add_task_comment: "comment".');

    expect(await call("attach_file_to_task", { task: "Landing", path: "out\\report.md" })).toBe(
      'File "out\\report.md" attached to WEB-1 as a deliverable.',
    );
    expect(kit.task("t1")!.attachments[0]).toMatchObject({ name: "report.md", path: "out\\report.md", addedBy: "Ada", isOutput: true });

    expect(await call("request_human_input", { task: "WEB-1", question: "Blue or green?" })).toBe(
      "Task marked blocked and your question was recorded. Stop working on it now.",
    );
    expect(kit.task("t1")!.status).toBe("blocked");
    expect(kit.task("t1")!.comments.at(-1)!.text).toBe("🙋 Needs your input: Blue or green?");
    expect(await call("request_human_input", { task: "99", question: "?" })).toBe('No task matching "99".');
  });
});

describe("team tools", () => {
  it("lists employees, marking the caller", async () => {
    await board();
    expect(await call("list_employees")).toBe(
      "- Ada — Engineer, R&D [active] (anthropic/claude-sonnet-5) (you)\n- Bo — Writer, Ops [active] (openai/gpt-5)",
    );
  });

  it.each([
    [{ name: "  ", title: "x" }, "Name is required."],
    [{ name: "Boss", title: "x" }, '"Boss" is reserved.'],
    [{ name: "you", title: "x" }, '"you" is reserved.'],
    [{ name: "bo", title: "x" }, 'An employee named "bo" already exists.'],
  ])("refuses to hire %j", async (args, text) => {
    await board();
    expect(await call("create_employee", args)).toBe(text);
    expect(kit.data().employees).toHaveLength(2);
  });

  it.each([
    ["an unknown provider: the caller's provider and model", { provider: "claude" }, "anthropic", "claude-sonnet-5"],
    ["another provider: its default model", { provider: "gemini" }, "gemini", "gemini-2.5-pro"],
    ["a model given", { provider: "openai", model: "gpt-4.1" }, "openai", "gpt-4.1"],
  ])("hires with %s", async (_case, args, provider, model) => {
    await board();
    const text = await call("create_employee", { name: " Cy ", title: "", ...args });
    expect(text).toBe(`Hired Cy as Generalist (${provider}/${model}). Delegate with create_task/assign_task using assign_to "Cy".`);
    const cy = kit.data().employees[2];
    expect(cy).toMatchObject({
      name: "Cy", title: "Generalist", department: "R&D", managerID: "ada", provider, modelID: model,
      status: "active", allowShell: false, allowFiles: true, learningEnabled: true, monthlyBudget: 0,
    });
    expect(cy.shellAskFirst).toBeUndefined();
    await until(() => kit.callsOf("createStarterSkills").length === 1);
    expect(kit.callsOf("createStarterSkills")).toEqual([[cy.id]]);
  });

  it.each([
    [{ name: "Zed", message: "hi" }, 0, 'No employee named "Zed".'],
    [{ name: "ada", message: "hi" }, 0, "That's you."],
    [{ name: "Bo", message: "hi" }, 2, "Message chain too deep — leave an add_task_comment for Bo instead."],
    [{ name: "Bo" }, 0, 'Missing required argument for message_employee: "message".'],
  ])("refuses message_employee %j at depth %i", async (args, depth, text) => {
    await board();
    expect(await call("message_employee", args, "ada", {}, depth)).toBe(text);
    expect(kit.chat("bo")).toEqual([]);
  });

  it("refuses to message a busy or inactive teammate", async () => {
    await board();
    kit.store.setState({ busy: { bo: true } });
    expect(await call("message_employee", { name: "Bo", message: "hi" })).toBe(
      "Bo is busy — use add_task_comment on the relevant task instead.",
    );
    kit.state().updateEmployee({ ...kit.employee("bo")!, status: "terminated" });
    expect(await call("message_employee", { name: "Bo", message: "hi" })).toBe("Bo is terminated.");
  });
});

describe("skills, memory and recurring tasks", () => {
  it("saves skills, records their use and remembers", async () => {
    await board();
    expect(await call("save_skill", { name: "Deploy", summary: "s", content: "c" })).toBe("Saved new skill “Deploy”.");
    expect(await call("save_skill", { name: "deploy", summary: "s2", content: "c2" })).toBe("Updated skill “deploy”.");
    expect(await call("mark_skill_used", { name: "DEPLOY" })).toBe('Recorded use of "DEPLOY".');
    expect(kit.data().skills).toMatchObject([{ name: "Deploy", summary: "s2", uses: 1, employeeID: "ada" }]);
    expect(await call("save_skill", { name: "x", summary: "s" })).toBe('Missing required argument for save_skill: "content".');
    expect(await call("remember", { note: "The client is Acme" })).toBe("Noted.");
    expect(kit.employee("ada")!.memoryNotes).toEqual(["The client is Acme"]);
  });

  it.each([
    ["yearly becomes weekly", { repeat: "yearly" }, { kind: "weekly", hour: 9, minute: 0 }],
    ["7:5 keeps 09:00", { repeat: "daily", time: "7:5" }, { kind: "daily", hour: 9, minute: 0 }],
    ["25:70 gives 23:59", { repeat: "daily", time: " 25:70 " }, { hour: 23, minute: 59 }],
    ["day 31 gives 28", { repeat: "monthly", day_of_month: 31 }, { kind: "monthly", dayOfMonth: 28 }],
    ["day -3 gives 1", { repeat: "monthly", day_of_month: "-3" }, { dayOfMonth: 1 }],
    ["every 0 hours keeps 4", { repeat: "hourly", every_hours: 0 }, { kind: "hourly", everyHours: 4 }],
    ["every 100 hours gives 48", { repeat: "hourly", every_hours: 100 }, { everyHours: 48 }],
    ["a weekday by name", { repeat: "weekly", weekday: " friday " }, { weekday: 6 }],
    ["an unknown weekday", { repeat: "weekly", weekday: "fri" }, { weekday: 2 }],
  ])("create_recurring_task: %s", async (_case, args, fields) => {
    await board();
    const text = await call("create_recurring_task", { title: " Report ", ...args });
    expect(kit.data().schedules[0]).toMatchObject({ title: "Report", assigneeID: "ada", ...fields });
    expect(text).toMatch(/^Recurring task created: “Report” — .+, assigned to Ada\. First run: .+\.$/);
  });

  it("create_recurring_task assigns by name, refuses an empty title and a non-number", async () => {
    await board();
    expect(await call("create_recurring_task", { title: "R", repeat: "daily", assign_to: "BO", details: "d" })).toMatch(
      /^Recurring task created: “R” — Every day at .+, assigned to Bo\./,
    );
    expect(kit.data().schedules[0]).toMatchObject({ assigneeID: "bo", details: "d" });
    expect(await call("create_recurring_task", { title: "  ", repeat: "daily" })).toBe("A title is required.");
    expect(await call("create_recurring_task", { title: "R", repeat: "daily", every_hours: "many" })).toMatch(/^Invalid argument "every_hours"/);
    expect(kit.data().schedules).toHaveLength(1);
  });
});

describe("review tools", () => {
  async function reviewing(rounds = 0) {
    kit = await makeAgentKit({
      employees: [worker("ada"), worker("rev")],
      tasks: [boardTask("t1", 1, { status: "review", assigneeID: "ada", reviewRounds: rounds })],
    });
  }
  const opts: DispatchOptions = { taskId: "t1", reviewingTaskId: "t1", reviewRound: 0 };

  it("approves once; a second decision finds the review complete", async () => {
    await reviewing();
    expect(await call("approve_task", { note: "Solid" }, "rev", opts)).toBe("Approved — ORMEX-1 is now Done.");
    expect(kit.task("t1")!.status).toBe("done");
    expect(kit.task("t1")!.comments.at(-1)!.text).toBe("✅ Review approved: Solid");
    expect(await call("request_changes", { feedback: "More" }, "rev", opts)).toBe("Your review of ORMEX-1 is already complete — stop here.");
    expect(kit.task("t1")!.status).toBe("done");
  });

  it("sends back once; a later approval in the same turn does nothing", async () => {
    await reviewing();
    expect(await call("request_changes", { feedback: " " }, "rev", opts)).toBe("Write specific feedback on what must change.");
    expect(await call("request_changes", { feedback: "Fix the header" }, "rev", opts)).toBe(
      "Sent back to Ada with your feedback. Your review is complete — stop here.",
    );
    expect(kit.task("t1")!).toMatchObject({ status: "inProgress", reviewRounds: 1 });
    // The assignee may be quick and send it to review again: a new round, not this review's.
    kit.state().changeTaskStatus("t1", "review", "Ada");
    expect(await call("approve_task", {}, "rev", opts)).toBe("Your review of ORMEX-1 is already complete — stop here.");
    expect(kit.task("t1")!.status).toBe("review");
  });

  it("answers that nobody is reviewed without a reviewing task or when it is gone", async () => {
    await reviewing();
    expect(await call("approve_task", {}, "rev")).toBe("You aren't reviewing a task right now.");
    expect(await call("request_changes", {}, "rev", { reviewingTaskId: "deleted" })).toBe("You aren't reviewing a task right now.");
  });
});

describe("workspace and terminal tools", () => {
  it("answers that access is disabled before looking at the arguments", async () => {
    kit = await makeAgentKit({ employees: [worker("ada", { allowFiles: false, allowShell: false })] });
    expect(await call("write_file", {})).toBe("File access is disabled.");
    expect(await call("read_file", { path: "a" })).toBe("File access is disabled.");
    expect(await call("list_files")).toBe("File access is disabled.");
    expect(await call("run_command", { command: "touch x" })).toBe("Terminal access is disabled.");
  });

  it.each([
    [{ path: "notes/a.md", content: "hi" }, "Wrote 2 characters to notes/a.md."],
    [{ path: "../../escape.txt", content: "x" }, /^Error: the path "..\/..\/escape.txt" is outside your workspace/],
    [{ path: "/etc/x", content: "x" }, /is outside your workspace \(absolute paths are not allowed\)/],
    [{ path: "a.txt" }, 'Missing required argument for write_file: "content".'],
    [{ path: 7, content: "seven" }, "Wrote 5 characters to 7."],
    [{ path: "a.txt", content: { x: 1 } }, 'Invalid argument "content" for write_file: expected text, got an object.'],
  ])("write_file %j", async (args, answer) => {
    kit = await makeAgentKit({ employees: [worker("ada")] });
    const text = await call("write_file", args);
    if (typeof answer === "string") expect(text).toBe(answer);
    else expect(text).toMatch(answer);
  });

  it("reads and lists what it wrote", async () => {
    kit = await makeAgentKit({ employees: [worker("ada")] });
    await call("write_file", { path: "docs\\a.md", content: "alpha" });
    expect(await call("read_file", { path: "docs/a.md" })).toBe("alpha");
    expect(await call("list_files", { path: "docs" })).toBe("a.md");
    expect(await call("list_files")).toBe("docs/");
    expect(await call("read_file", {})).toBe('Missing required argument for read_file: "path".');
  });

  it("runs a command in the workspace with the service credentials as environment", async () => {
    kit = await makeAgentKit({
      employees: [worker("ada", { allowShell: true })],
      settings: testSettings({ serviceCredentials: "API_KEY = \"a b\"\n# note\nREGION=eu" }),
    });
    expect(await call("run_command", { command: 'printf "%s|%s" "$API_KEY" "$REGION"' })).toBe("a b|eu");
    expect(await call("run_command", {})).toBe('Missing required argument for run_command: "command".');
  });

  it.each([
    ["deny", "The Ormex denied this command. Don't retry it — choose another approach or ask with request_human_input.", false, true],
    ["allowOnce", "(command finished, exit 0)", true, true],
    ["alwaysAllow", "(command finished, exit 0)", true, false],
  ] as const)("asks first and acts on %s", async (answer, text, ran, stillAsks) => {
    kit = await makeAgentKit({ employees: [worker("ada", { allowShell: true, shellAskFirst: true })], tasks: [boardTask("t1", 1)] });
    const result = call("run_command", { command: "touch ran.txt" }, "ada", { taskId: "t1" });
    await until(() => kit.state().approvals.length === 1);
    expect(kit.state().approvals[0]).toMatchObject({
      kind: "terminal", employeeID: "ada", taskID: "t1", title: "Run a terminal command", detail: "touch ran.txt",
    });
    kit.state().resolveApproval(kit.state().approvals[0].id, answer);
    expect(await result).toBe(text);
    const folder = await workspaceFolder({ platform: kit.platform, companyId: COMPANY_ID, employeeId: "ada" });
    expect(await access(join(folder, "ran.txt")).then(() => true, () => false)).toBe(ran);
    expect(kit.employee("ada")!.shellAskFirst).toBe(stillAsks);
  });

  it("reads a denial by the one-hour time-out like the owner's denial", async () => {
    kit = await makeAgentKit({ employees: [worker("ada", { allowShell: true, shellAskFirst: true })] });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const result = call("run_command", { command: "touch ran.txt" });
    await vi.waitFor(() => expect(kit.state().approvals).toHaveLength(1));
    vi.advanceTimersByTime(3_600_000);
    expect(await result).toBe(
      "The Ormex denied this command. Don't retry it — choose another approach or ask with request_human_input.",
    );
  });

  it("stops after an allowing answer when the employee was stopped meanwhile", async () => {
    kit = await makeAgentKit({ employees: [worker("ada", { allowShell: true, shellAskFirst: true })] });
    const result = call("run_command", { command: "touch ran.txt" });
    await until(() => kit.state().approvals.length === 1);
    kit.state().setCancel("ada", true);
    kit.state().resolveApproval(kit.state().approvals[0].id, "allowOnce");
    expect(await result).toBe("Stopped by the Ormex.");
  });
});

describe("other names", () => {
  function wikiConnector(): ConnectorRecord {
    return {
      id: "c1", name: "Wiki", enabled: true, transport: "http", url: "", headers: {}, oauthClientID: "", oauthClientSecret: "",
      command: "", args: [], env: {}, auth: null, lastError: null, lastRefreshed: null, disabledTools: [], alwaysAllowTools: [],
      approval: "writes", tools: [{ name: "edit", title: "Edit page", description: "", inputSchema: {}, readOnly: false }],
    };
  }

  it("answers an unknown tool, and an mcp_ name that is not offered", async () => {
    await board();
    expect(await call("delete_everything")).toBe("Unknown tool: delete_everything");
    expect(await call("mcp_wiki_edit")).toBe("Unknown tool: mcp_wiki_edit");
  });

  it("runs a connector tool under its approval policy and remembers an always-allow", async () => {
    kit = await makeAgentKit({ employees: [worker("ada")], connectors: [wikiConnector()] });
    const calls: unknown[][] = [];
    installConnectorRuntime({
      connectorToolMap: (_e, connectors) =>
        new Map(connectors.filter((c) => c.enabled).map((c) => [`mcp_wiki_${c.tools[0].name}`, { connector: c, tool: c.tools[0] }])),
      needsApproval: (c, t) => !c.alwaysAllowTools.includes(t.name),
      callConnectorTool: async (...args) => {
        calls.push(args);
        return { text: "edited", isError: calls.length > 1 };
      },
    });
    const first = call("mcp_wiki_edit", { page: "Home", token: kit.data().settings.anthropicKey });
    await until(() => kit.state().approvals.length === 1);
    expect(kit.state().approvals[0]).toMatchObject({
      kind: "connector", title: "Wiki → Edit page", connectorID: "c1", toolName: "edit",
      detail: '{\n  "page": "Home",\n  "token": "••••••"\n}',
    });
    kit.state().resolveApproval(kit.state().approvals[0].id, "alwaysAllow");
    expect(await first).toBe("edited");
    expect(kit.data().connectors[0].alwaysAllowTools).toEqual(["edit"]);
    expect(await call("mcp_wiki_edit", {})).toBe("Tool error: edited");
    expect(calls).toEqual([["c1", "edit", { page: "Home", token: "sk-ant-test-key" }], ["c1", "edit", {}]]);
    expect(kit.state().approvals).toEqual([]);
  });
});

describe("company binding", () => {
  it("runs no tool for a turn of a company the window no longer shows", async () => {
    await board();
    expect(await call("remember", { note: "x" }, "ada", { companyId: "another-company" })).toBe(
      "Stopped: the window now shows another company.",
    );
    expect(kit.employee("ada")!.memoryNotes).toEqual([]);
  });

  it("does not run a command approved after the window switched company", async () => {
    kit = await makeAgentKit({
      employees: [worker("ada", { allowShell: true, shellAskFirst: true })],
      settings: testSettings({ serviceCredentials: "A=1" }),
    });
    const result = call("run_command", { command: "env > env.txt" });
    await until(() => kit.state().approvals.length === 1);
    const id = kit.state().approvals[0].id;
    kit.store.setState({ companyId: "company-b" });
    kit.state().resolveApproval(id, "allowOnce");
    expect(await result).toBe("Stopped: the window now shows another company.");
    const folder = await workspaceFolder({ platform: kit.platform, companyId: COMPANY_ID, employeeId: "ada" });
    await expect(readFile(join(folder, "env.txt"))).rejects.toThrow();
  });
});
