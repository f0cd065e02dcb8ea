// The tools an employee's model is offered: the built-in tools its
// permissions allow, the review pair while it reviews a task, and the tools of
// the connectors it may use. Names, descriptions and schemas are what the
// model reads; the dispatcher validates arguments against the same table.
import type { ToolDefinition } from "../providers/types";
import type { CompanyData, EmployeeRecord } from "../store/model";
import { findTaskById, taskKeyOf } from "./storeAccess";
import { connectorRuntime } from "./connectorSeam";

export type ParamType = "string" | "integer";

export interface ParamSpec {
  name: string;
  type: ParamType;
  enum?: readonly string[];
  description?: string;
  required?: boolean;
}

export interface BuiltinTool {
  name: string;
  description: string;
  params: readonly ParamSpec[];
}

export const TASK_STATES = ["backlog", "inProgress", "blocked", "review", "done"] as const;
export const TASK_PRIORITIES = ["low", "medium", "high", "urgent"] as const;
export const PROVIDERS = ["anthropic", "openai", "gemini", "xai", "openrouter", "ollama", "ollamaCloud"] as const;
export const REPEAT_KINDS = ["hourly", "daily", "weekdays", "weekly", "monthly"] as const;

export const MAX_CONNECTOR_TOOLS = 100;
export const CONNECTOR_DESCRIPTION_CHARS = 1000;

const s = (name: string, extra: Partial<ParamSpec> = {}): ParamSpec => ({ name, type: "string", ...extra });
const req = (name: string, extra: Partial<ParamSpec> = {}): ParamSpec => s(name, { required: true, ...extra });

export const FILE_TOOLS: readonly BuiltinTool[] = [
  { name: "write_file", description: "Write a text file inside your workspace (overwrites).", params: [req("path"), req("content")] },
  { name: "read_file", description: "Read a text file from your workspace.", params: [req("path")] },
  { name: "list_files", description: "List files in your workspace (optionally a subfolder).", params: [s("path")] },
];

export const SHELL_TOOL: BuiltinTool = {
  name: "run_command",
  description: "Run a zsh/cmd command in your workspace.",
  params: [req("command")],
};

export const ALWAYS_TOOLS: readonly BuiltinTool[] = [
  { name: "list_tasks", description: "List all tasks on the company board (with keys).", params: [] },
  {
    name: "create_task",
    description: "Create a task. Optionally assign it to a teammate by name (they start automatically).",
    params: [req("title"), s("details"), s("priority", { enum: TASK_PRIORITIES }), s("assign_to")],
  },
  {
    name: "create_subtask",
    description: "Break a task down: create a subtask under a parent (match by key or title).",
    params: [req("parent"), req("title"), s("details"), s("assign_to")],
  },
  {
    name: "assign_task",
    description: "Assign an existing task to a teammate by name (they start automatically).",
    params: [req("task"), req("assign_to")],
  },
  { name: "update_task_status", description: "Set a task's status.", params: [req("task"), req("status", { enum: TASK_STATES })] },
  { name: "add_task_comment", description: "Add a comment to a task.", params: [req("task"), req("comment")] },
  {
    name: "attach_file_to_task",
    description: "Register a workspace file as a deliverable on a task.",
    params: [req("task"), req("path")],
  },
  {
    name: "request_human_input",
    description: "Block a task with a question when you need a human decision, then stop.",
    params: [req("task"), req("question")],
  },
  { name: "list_employees", description: "List all employees (name, title, department, status).", params: [] },
  {
    name: "create_employee",
    description: "Hire a new AI employee (reports to you, can receive tasks).",
    params: [req("name"), req("title"), s("department"), s("persona"), s("provider", { enum: PROVIDERS }), s("model")],
  },
  {
    name: "message_employee",
    description: "Send a teammate a direct message and get their reply back.",
    params: [req("name"), req("message")],
  },
  { name: "save_skill", description: "Save/improve a reusable skill for yourself.", params: [req("name"), req("summary"), req("content")] },
  { name: "mark_skill_used", description: "Record that you applied one of your skills.", params: [req("name")] },
  { name: "remember", description: "Store a durable fact.", params: [req("note")] },
  {
    name: "create_recurring_task",
    description:
      "Set up a task that Ormex creates automatically on a schedule (e.g. a weekly report every Monday). Use create_task for one-off work.",
    params: [
      req("title", { description: "Task title, e.g. 'Weekly sales report'" }),
      s("details", { description: "What should be done each time" }),
      s("assign_to", { description: "Employee name (default: you)" }),
      req("repeat", { enum: REPEAT_KINDS, description: "How often" }),
      s("time", { description: "Time of day, 24h HH:MM (default 09:00)" }),
      s("weekday", { description: "For weekly: monday … sunday" }),
      { name: "day_of_month", type: "integer", description: "For monthly: 1–28" },
      { name: "every_hours", type: "integer", description: "For hourly: interval in hours" },
    ],
  },
];

export function reviewTools(taskKey: string): BuiltinTool[] {
  return [
    {
      name: "approve_task",
      description: `Approve the work on ${taskKey} that you are reviewing — it moves to Done.`,
      params: [s("note", { description: "Short note on why it's approved (optional)" })],
    },
    {
      name: "request_changes",
      description: `Send ${taskKey} back to its assignee with specific, actionable feedback on what to fix.`,
      params: [req("feedback", { description: "Exactly what must change and why" })],
    },
  ];
}

const BUILTIN_BY_NAME = new Map<string, BuiltinTool>(
  [...FILE_TOOLS, SHELL_TOOL, ...ALWAYS_TOOLS, ...reviewTools("")].map((t) => [t.name, t]),
);

/** The parameter table of a built-in tool (for argument checks), whether offered or not. */
export function builtinTool(name: string): BuiltinTool | undefined {
  return BUILTIN_BY_NAME.get(name);
}

export function toToolDefinition(tool: BuiltinTool): ToolDefinition {
  const properties: Record<string, unknown> = {};
  for (const p of tool.params) {
    const prop: Record<string, unknown> = { type: p.type };
    if (p.enum) prop.enum = [...p.enum];
    if (p.description) prop.description = p.description;
    properties[p.name] = prop;
  }
  return {
    name: tool.name,
    description: tool.description,
    properties,
    required: tool.params.filter((p) => p.required).map((p) => p.name),
  };
}

// Built-in definitions never change: build them once.
const FILE_DEFS = FILE_TOOLS.map(toToolDefinition);
const SHELL_DEF = toToolDefinition(SHELL_TOOL);
const ALWAYS_DEFS = ALWAYS_TOOLS.map(toToolDefinition);

const collator = new Intl.Collator(undefined);

export function buildToolList(employee: EmployeeRecord, data: CompanyData, reviewingTaskId?: string | null): ToolDefinition[] {
  const list: ToolDefinition[] = [];
  if (employee.allowFiles) list.push(...FILE_DEFS);
  if (employee.allowShell) list.push(SHELL_DEF);
  list.push(...ALWAYS_DEFS);
  if (reviewingTaskId) {
    const task = findTaskById(data, reviewingTaskId);
    if (task) list.push(...reviewTools(taskKeyOf(task, data.projects)).map(toToolDefinition));
  }
  list.push(...connectorToolDefinitions(employee, data));
  return list;
}

function connectorToolDefinitions(employee: EmployeeRecord, data: CompanyData): ToolDefinition[] {
  const map = connectorRuntime().connectorToolMap(employee, data.connectors ?? []);
  if (map.size === 0) return [];
  const names = [...map.keys()].sort((a, b) => collator.compare(a, b)).slice(0, MAX_CONNECTOR_TOOLS);
  return names.map((name) => {
    const { connector, tool } = map.get(name)!;
    const text = tool.title ? `${tool.title}: ${tool.description}` : tool.description;
    return {
      name,
      description: `[${connector.name} connector] ${text.slice(0, CONNECTOR_DESCRIPTION_CHARS)}`,
      properties: {},
      required: [],
      schema: tool.inputSchema,
    };
  });
}
