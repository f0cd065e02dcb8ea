// Reading a tool call's arguments against the tool's parameter table. The
// model may send any JSON: numbers and booleans where text is asked are taken
// as their text, a missing argument reads as empty text, and values that are
// plainly wrong (objects, lists, non-numbers for an integer) and required
// arguments left empty are answered with a text the model can act on, so the
// turn goes on instead of ending on a type error.
import type { BuiltinTool, ParamSpec } from "./toolCatalogue";

export interface ToolArgs {
  /** The argument as text: "" when missing. */
  text(name: string): string;
  /** The argument as a whole number, or null when missing or not a number. */
  int(name: string): number | null;
}

export type ArgsCheck = { ok: true; args: ToolArgs } | { ok: false; error: string };

/**
 * Required arguments whose empty value the tool answers with a text of its
 * own (a reserved or missing name, a default title, a task reference that
 * matches nothing), so the generic "missing" answer must not pre-empt it.
 */
const EMPTY_ANSWERED_BY_TOOL: Record<string, readonly string[]> = {
  create_subtask: ["parent"],
  assign_task: ["task", "assign_to"],
  update_task_status: ["task"],
  add_task_comment: ["task"],
  attach_file_to_task: ["task"],
  request_human_input: ["task"],
  create_employee: ["name", "title"],
  message_employee: ["name"],
  create_recurring_task: ["title", "repeat"],
  request_changes: ["feedback"],
};

/** Required arguments for which an empty text, when sent, is a real value. */
const EMPTY_ALLOWED: Record<string, readonly string[]> = {
  write_file: ["content"],
};

function describe(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "a list";
  return typeof value === "object" ? "an object" : `a ${typeof value}`;
}

function checkParam(tool: string, p: ParamSpec, value: unknown): string | null {
  if (value === undefined || value === null) return null;
  if (p.type === "string") {
    if (typeof value === "string" || typeof value === "number" || typeof value === "boolean") return null;
    return `Invalid argument "${p.name}" for ${tool}: expected text, got ${describe(value)}.`;
  }
  if (typeof value === "number" && Number.isFinite(value)) return null;
  if (typeof value === "string" && (value.trim() === "" || Number.isFinite(Number(value)))) return null;
  return `Invalid argument "${p.name}" for ${tool}: expected a whole number, got ${describe(value)}.`;
}

function asText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return "";
}

function asInt(value: unknown): number | null {
  if (typeof value === "number" && Number.isFinite(value)) return Math.trunc(value);
  if (typeof value === "string" && value.trim() !== "") {
    const n = Number(value);
    return Number.isFinite(n) ? Math.trunc(n) : null;
  }
  return null;
}

export function readArgs(raw: unknown): ToolArgs {
  const obj = raw !== null && typeof raw === "object" && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  return {
    text: (name) => asText(obj[name]),
    int: (name) => asInt(obj[name]),
  };
}

export function checkArgs(tool: BuiltinTool, raw: unknown): ArgsCheck {
  const obj = raw !== null && typeof raw === "object" && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  for (const p of tool.params) {
    const error = checkParam(tool.name, p, obj[p.name]);
    if (error) return { ok: false, error };
  }
  const exempt = EMPTY_ANSWERED_BY_TOOL[tool.name] ?? [];
  const emptyOk = EMPTY_ALLOWED[tool.name] ?? [];
  const missing = tool.params
    .filter((p) => p.required && !exempt.includes(p.name))
    .filter((p) => (emptyOk.includes(p.name) ? obj[p.name] == null : asText(obj[p.name]).trim() === ""))
    .map((p) => `"${p.name}"`);
  if (missing.length > 0) {
    const noun = missing.length === 1 ? "argument" : "arguments";
    return { ok: false, error: `Missing required ${noun} for ${tool.name}: ${missing.join(", ")}.` };
  }
  return { ok: true, args: readArgs(obj) };
}
