import { afterEach, describe, expect, it } from "vitest";
import { newID, newTask, type ConnectorRecord, type ConnectorTool } from "../store/model";
import { buildToolList } from "./toolCatalogue";
import { installConnectorRuntime, resetConnectorRuntime, type ConnectorToolEntry } from "./connectorSeam";
import { companyData, employee } from "./testing/agentKit";

const ALWAYS = [
  "list_tasks", "create_task", "create_subtask", "assign_task", "update_task_status", "add_task_comment",
  "attach_file_to_task", "request_human_input", "list_employees", "create_employee", "message_employee",
  "save_skill", "mark_skill_used", "remember", "create_recurring_task",
];

afterEach(resetConnectorRuntime);

function connectorTool(name: string, fields: Partial<ConnectorTool> = {}): ConnectorTool {
  return { name, description: `does ${name}`, inputSchema: { type: "object", properties: { q: { type: "string" } } }, readOnly: false, ...fields };
}

function connector(name: string): ConnectorRecord {
  return {
    id: newID(), name, enabled: true, transport: "http", url: "", headers: {}, oauthClientID: "", oauthClientSecret: "",
    command: "", args: [], env: {}, auth: null, tools: [], lastError: null, lastRefreshed: null, disabledTools: [],
    alwaysAllowTools: [], approval: "writes",
  };
}

describe("buildToolList", () => {
  it.each([
    ["no access", {}, ALWAYS],
    ["files", { allowFiles: true }, ["write_file", "read_file", "list_files", ...ALWAYS]],
    ["shell", { allowShell: true }, ["run_command", ...ALWAYS]],
    ["both", { allowFiles: true, allowShell: true }, ["write_file", "read_file", "list_files", "run_command", ...ALWAYS]],
  ])("offers the built-in tools in order: %s", (_case, fields, names) => {
    const ada = employee(fields);
    expect(buildToolList(ada, companyData({ employees: [ada] })).map((t) => t.name)).toEqual(names);
  });

  it("describes tools word for word with their schemas", () => {
    const ada = employee({ allowFiles: true });
    const tools = new Map(buildToolList(ada, companyData()).map((t) => [t.name, t]));
    expect(tools.get("list_files")).toEqual({
      name: "list_files",
      description: "List files in your workspace (optionally a subfolder).",
      properties: { path: { type: "string" } },
      required: [],
    });
    expect(tools.get("update_task_status")).toEqual({
      name: "update_task_status",
      description: "Set a task's status.",
      properties: { task: { type: "string" }, status: { type: "string", enum: ["backlog", "inProgress", "blocked", "review", "done"] } },
      required: ["task", "status"],
    });
    expect(tools.get("create_employee")!.properties.provider).toEqual({
      type: "string",
      enum: ["anthropic", "openai", "gemini", "xai", "openrouter", "ollama", "ollamaCloud"],
    });
    expect(tools.get("list_tasks")).toMatchObject({ properties: {}, required: [] });
    const recurring = tools.get("create_recurring_task")!;
    expect(Object.keys(recurring.properties)).toEqual(["title", "details", "assign_to", "repeat", "time", "weekday", "day_of_month", "every_hours"]);
    expect(recurring.required).toEqual(["title", "repeat"]);
    expect(recurring.properties.day_of_month).toEqual({ type: "integer", description: "For monthly: 1–28" });
    expect(recurring.properties.repeat).toEqual({ type: "string", enum: ["hourly", "daily", "weekdays", "weekly", "monthly"], description: "How often" });
  });

  it("adds the review pair with the task key while the task exists", () => {
    const ada = employee();
    const task = { ...newTask("Spec"), number: 7 };
    const data = companyData({ employees: [ada], tasks: [task] });
    const tools = buildToolList(ada, data, task.id);
    expect(tools.slice(-2)).toEqual([
      {
        name: "approve_task",
        description: "Approve the work on ORMEX-7 that you are reviewing — it moves to Done.",
        properties: { note: { type: "string", description: "Short note on why it's approved (optional)" } },
        required: [],
      },
      {
        name: "request_changes",
        description: "Send ORMEX-7 back to its assignee with specific, actionable feedback on what to fix.",
        properties: { feedback: { type: "string", description: "Exactly what must change and why" } },
        required: ["feedback"],
      },
    ]);
    expect(buildToolList(ada, companyData({ employees: [ada] }), task.id).map((t) => t.name)).toEqual(ALWAYS);
  });

  it("offers the first 100 connector tools by name after the built-in ones, described with their connector", () => {
    const wiki = connector("Wiki");
    const entries = new Map<string, ConnectorToolEntry>();
    for (let i = 0; i < 130; i++) entries.set(`mcp_wiki_t${String(129 - i).padStart(3, "0")}`, { connector: wiki, tool: connectorTool(`t${i}`) });
    entries.set("mcp_wiki_a_search", { connector: wiki, tool: connectorTool("search", { title: "Search", description: "Finds pages" }) });
    entries.set("mcp_wiki_a_long", { connector: wiki, tool: connectorTool("long", { description: "x".repeat(5000) }) });
    installConnectorRuntime({ connectorToolMap: () => entries });
    const ada = employee();
    const tools = buildToolList(ada, companyData({ employees: [ada] }));
    const mcp = tools.slice(ALWAYS.length);
    expect(tools.slice(0, ALWAYS.length).map((t) => t.name)).toEqual(ALWAYS);
    expect(mcp).toHaveLength(100);
    expect(mcp.map((t) => t.name).slice(0, 3)).toEqual(["mcp_wiki_a_long", "mcp_wiki_a_search", "mcp_wiki_t000"]);
    expect(mcp[99].name).toBe("mcp_wiki_t097");
    expect(mcp[1]).toEqual({
      name: "mcp_wiki_a_search",
      description: "[Wiki connector] Search: Finds pages",
      properties: {},
      required: [],
      schema: { type: "object", properties: { q: { type: "string" } } },
    });
    expect(mcp[0].description).toBe(`[Wiki connector] ${"x".repeat(1000)}`);
  });
});
