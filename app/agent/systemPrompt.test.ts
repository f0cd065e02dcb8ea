import { afterEach, describe, expect, it } from "vitest";
import { defaultSettings, newID, type ConnectorRecord, type SkillRecord } from "../store/model";
import { buildSystemPrompt } from "./systemPrompt";
import { resetConnectorRuntime } from "./connectorSeam";
import { companyData, employee } from "./testing/agentKit";

const ALWAYS_HINTS = [
  "- Manage the task board: list_tasks / create_task / create_subtask / assign_task / update_task_status / add_task_comment / attach_file_to_task.",
  "- Grow the team with create_employee; talk to teammates with message_employee.",
  "- Save reusable procedures with save_skill; store durable facts with remember.",
  "- For work that must repeat (e.g. a weekly report every Monday at 9:00), use create_recurring_task — Ormex then creates the task automatically on schedule.",
];

function skill(employeeID: string, name: string, content = "body"): SkillRecord {
  return { id: newID(), employeeID, name, summary: `${name} summary`, content, uses: 2, createdAt: "" };
}

function connector(fields: Partial<ConnectorRecord>): ConnectorRecord {
  return {
    id: newID(), name: "Wiki", enabled: true, transport: "http", url: "", headers: {}, oauthClientID: "",
    oauthClientSecret: "", command: "", args: [], env: {}, auth: null,
    tools: [{ name: "search", description: "d", inputSchema: {}, readOnly: true }],
    lastError: null, lastRefreshed: null, disabledTools: [], alwaysAllowTools: [], approval: "writes", ...fields,
  };
}

afterEach(resetConnectorRuntime);

describe("buildSystemPrompt", () => {
  it("gives a lone employee without extras exactly the identity and the tools sections", () => {
    const ada = employee();
    const prompt = buildSystemPrompt(ada, companyData({ employees: [ada] }));
    expect(prompt).toBe(
      "You are Ada, the Engineer at My Company. You are an autonomous AI employee managed through the Ormex app. Be effective, concise, and honest about what you did.\n\n" +
        "## Tools\n" +
        ALWAYS_HINTS.join("\n"),
    );
  });

  it("writes all seven sections in order", () => {
    const ada = employee({ persona: " x ", memoryNotes: ["n1"], allowFiles: true });
    const bo = employee({ name: "Bo", title: "Writer", department: "Ops", status: "paused" });
    const settings = { ...defaultSettings(), companyName: "Acme", companyInstructions: "\n  Be kind.  \n" };
    const prompt = buildSystemPrompt(ada, companyData({ employees: [ada, bo], settings, skills: [skill(ada.id, "Deploy")] }));
    const headings = prompt.split("\n").filter((l) => l.startsWith("## "));
    expect(headings).toEqual([
      "## Company-wide instructions from the Ormex (always follow)",
      "## Your role & persona",
      "## Your team",
      "## Your skill library (apply when relevant; improve them with save_skill)",
      "## Long-term memory",
      "## Tools",
    ]);
    expect(prompt).toContain("(always follow)\nBe kind.\n\n");
    expect(prompt).toContain("## Your role & persona\n x \n\n");
    expect(prompt).toContain(
      "## Your team\n- Bo — Writer, Ops [paused]\n\nIn chats and task comments, @Name refers to a teammate; @Boss/@Ormex refers to the human. Use message_employee to ask a teammate directly.",
    );
    expect(prompt).toContain("### Deploy (used 2×)\nDeploy summary\nbody");
    expect(prompt).toContain("## Long-term memory\n- n1\n\n## Tools\n- Read/write/list files");
  });

  it("leaves out blank instructions and persona", () => {
    const ada = employee({ persona: "   " });
    const settings = { ...defaultSettings(), companyInstructions: " \n\t " };
    const prompt = buildSystemPrompt(ada, companyData({ employees: [ada], settings }));
    expect(prompt).not.toContain("Company-wide");
    expect(prompt.split("\n\n")).toHaveLength(2);
  });

  it("bounds skills to the employee's first 20, each cut to 1,500 characters", () => {
    const ada = employee();
    const other = employee({ name: "Bo" });
    const skills = [skill(other.id, "theirs"), ...Array.from({ length: 25 }, (_, i) => skill(ada.id, `s${i + 1}`, "y".repeat(3000)))];
    const prompt = buildSystemPrompt(ada, companyData({ employees: [ada, other], skills }));
    expect(prompt).not.toContain("### theirs");
    expect(prompt).toContain("### s20 (used 2×)");
    expect(prompt).not.toContain("### s21 ");
    expect(prompt).toContain(`s1 summary\n${"y".repeat(1500)}\n\n### s2`);
    expect(prompt).not.toContain("y".repeat(1501));
  });

  it("shows the last 30 of 45 memory notes, oldest first", () => {
    const notes = Array.from({ length: 45 }, (_, i) => `note ${i + 1}`);
    const ada = employee({ memoryNotes: notes });
    const memory = buildSystemPrompt(ada, companyData({ employees: [ada] })).split("## Long-term memory\n")[1].split("\n\n")[0];
    expect(memory.split("\n")).toEqual(notes.slice(15).map((n) => `- ${n}`));
  });

  it.each([
    ["files only", { allowFiles: true }, ["Read/write/list files"], ["Run shell", "approval", "credentials"]],
    ["shell", { allowShell: true }, ["Run shell commands in your workspace with run_command. Never run destructive commands.", "credentials are available as environment variables in run_command (the Ormex's own accounts): GH_TOKEN, AWS_REGION. Use"], ["waits for the Ormex's approval"]],
    ["shell asking first", { allowShell: true, shellAskFirst: true }, ["Every terminal command waits for the Ormex's approval"], []],
    ["no shell: no credential hint", { allowShell: false, shellAskFirst: true }, [], ["credentials", "approval"]],
  ])("tool hints: %s", (_case, fields, present, absent) => {
    const ada = employee(fields);
    const settings = { ...defaultSettings(), serviceCredentials: "# comment\nGH_TOKEN=ghp_secretvalue\nAWS_REGION='eu-west-1'\nGH_TOKEN=again" };
    const prompt = buildSystemPrompt(ada, companyData({ employees: [ada], settings }));
    for (const p of present) expect(prompt).toContain(p);
    for (const a of absent) expect(prompt).not.toContain(a);
    expect(prompt).not.toContain("ghp_secretvalue");
    expect(prompt).not.toContain("eu-west-1");
  });

  it("names only connectors the employee may use that have a tool switched on", () => {
    const ada = employee();
    const connectors = [
      connector({ name: "Wiki" }),
      connector({ name: "Off", enabled: false }),
      connector({ name: "NotYou", allowedEmployeeIDs: ["someone"] }),
      connector({ name: "AllOff", disabledTools: ["search"] }),
      connector({ name: "Listed", allowedEmployeeIDs: [ada.id] }),
    ];
    const prompt = buildSystemPrompt(ada, companyData({ employees: [ada], connectors }));
    expect(prompt).toContain("- You are connected to external systems through connectors: Wiki, Listed. Their tools start with mcp_");
  });
});
