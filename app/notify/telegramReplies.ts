// The bot's fixed texts and the lists it answers with, made from the
// company's data as it stands.
import type { CompanyData, EmployeeRecord, TaskRecord } from "../store/model";
import { taskKeyOf } from "../store/model";

export const HELP_TEXT = [
  "Commands:",
  "/team — list employees",
  "/talk <name> — choose who plain messages go to",
  "/status — company status",
  "/inbox — tasks waiting for you",
  "/tasks — open tasks",
  "/approve <task> — review → done",
  "/reject <task> [feedback] — send back",
  "/assign <task> <employee>",
  "/mute — pause notifications",
  "/unmute — resume notifications",
  "Anything else is a chat message to the current employee.",
  "Task refs: WEB-3, #3, or part of the title.",
].join("\n");

export const TEXTS = {
  paired: `Paired ✓\n\n${HELP_TEXT}`,
  sendStart: "Send /start to pair this chat with Ormex.",
  pairedElsewhere: "⛔️ This bot is already paired to its owner.",
  muted: "🔕 Notifications paused. /unmute to resume.",
  unmuted: "🔔 Notifications resumed.",
  noEmployees: "No employees.",
  nothing: "Nothing.",
  noMatchingTask: "No matching task.",
  rejectUsage: "Usage: /reject <task> [feedback]",
  assignUsage: "Usage: /assign <task> <employee>",
  noEmployeesYet: "No employees yet. Hire one in the app first.",
  noReply: "(no reply)",
} as const;

export function statusReply(data: CompanyData, inboxCount: number): string {
  const active = data.employees.filter((e) => e.status === "active").length;
  const open = data.tasks.filter((t) => t.status !== "done").length;
  return [`Company: ${String(data.settings.companyName ?? "")}`, `Active employees: ${active}`, `Open tasks: ${open}`, `Inbox: ${inboxCount}`].join("\n");
}

export function teamReply(employees: readonly EmployeeRecord[], busy: Readonly<Record<string, boolean>>): string {
  if (employees.length === 0) return TEXTS.noEmployees;
  return employees.map((e) => `• ${e.name} — ${e.title} [${e.status}]${busy[e.id] ? " ⚙️" : ""}`).join("\n");
}

/** "<TaskKey> <title> [<status>]" for every task that passes, in the company's order; "Nothing." when none. */
export function taskListReply(data: CompanyData, include: (task: TaskRecord) => boolean): string {
  const lines = data.tasks.filter(include).map((t) => `${taskKeyOf(t, data.projects)} ${t.title} [${t.status}]`);
  return lines.length === 0 ? TEXTS.nothing : lines.join("\n");
}

export const inInbox = (t: TaskRecord) => t.status === "blocked" || t.status === "review";
export const isOpen = (t: TaskRecord) => t.status !== "done";

export const approvedReply = (key: string) => `✅ ${key} approved → Done`;
export const rejectedReply = (key: string) => `↩️ ${key} sent back to In Progress.`;
export const assignedReply = (key: string, name: string) => `Assigned ${key} to ${name}.`;
export const talkingReply = (name: string) => `💬 Now talking to ${name}. Just type your message.`;
export const noEmployeeNamedReply = (typed: string) => `No employee named “${typed}”.`;
export const connectedStatus = (username: string) => `✓ Connected as @${username}`;
export const BAD_TOKEN_STATUS = "⚠️ Bad token";
export const OFF_STATUS = "Off";
