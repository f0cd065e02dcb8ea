// The system prompt an employee's model receives on every call of a turn.
// It is rebuilt before each call, so a skill saved, a note remembered, a
// teammate hired or a connector switched on during a turn shows at once.
import type { CompanyData, EmployeeRecord } from "../store/model";
import { parseServiceCredentials } from "../store/model";
import { connectorRuntime } from "./connectorSeam";

export const PROMPT_SKILLS = 20;
export const PROMPT_SKILL_CHARS = 1500;
export const PROMPT_MEMORY_NOTES = 30;

export function buildSystemPrompt(employee: EmployeeRecord, data: CompanyData): string {
  const settings = data.settings;
  const sections: string[] = [
    `You are ${employee.name}, the ${employee.title} at ${settings.companyName}. You are an autonomous AI employee managed through the Ormex app. Be effective, concise, and honest about what you did.`,
  ];

  const instructions = (settings.companyInstructions ?? "").trim();
  if (instructions !== "") {
    sections.push(`## Company-wide instructions from the Ormex (always follow)\n${instructions}`);
  }

  const persona = employee.persona ?? "";
  if (persona.trim() !== "") sections.push(`## Your role & persona\n${persona}`);

  const others = data.employees.filter((e) => e.id !== employee.id);
  if (others.length > 0) {
    const lines = others.map((e) => `- ${e.name} — ${e.title}, ${e.department} [${e.status}]`);
    sections.push(
      "## Your team\n" +
        lines.join("\n") +
        "\n\nIn chats and task comments, @Name refers to a teammate; @Boss/@Ormex refers to the human. Use message_employee to ask a teammate directly.",
    );
  }

  const skills = data.skills.filter((s) => s.employeeID === employee.id).slice(0, PROMPT_SKILLS);
  if (skills.length > 0) {
    const blocks = skills.map(
      (s) => `### ${s.name} (used ${s.uses}×)\n${s.summary}\n${s.content.slice(0, PROMPT_SKILL_CHARS)}`,
    );
    sections.push("## Your skill library (apply when relevant; improve them with save_skill)\n" + blocks.join("\n\n"));
  }

  const notes = employee.memoryNotes ?? [];
  if (notes.length > 0) {
    sections.push("## Long-term memory\n" + notes.slice(-PROMPT_MEMORY_NOTES).map((n) => `- ${n}`).join("\n"));
  }

  sections.push("## Tools\n" + toolHints(employee, data).map((h) => `- ${h}`).join("\n"));
  return sections.join("\n\n");
}

function toolHints(employee: EmployeeRecord, data: CompanyData): string[] {
  const hints: string[] = [];
  if (employee.allowFiles) {
    hints.push("Read/write/list files in your private workspace with write_file / read_file / list_files.");
  }
  if (employee.allowShell) {
    hints.push("Run shell commands in your workspace with run_command. Never run destructive commands.");
    if (employee.shellAskFirst) {
      hints.push(
        "Every terminal command waits for the Ormex's approval, so combine related steps into one command where sensible. If a command is denied, don't retry it.",
      );
    }
    // Names only: the values never enter a prompt.
    const names = Object.keys(parseServiceCredentials(data.settings.serviceCredentials ?? ""));
    if (names.length > 0) {
      hints.push(
        `These credentials are available as environment variables in run_command (the Ormex's own accounts): ${names.join(", ")}. Use the matching CLIs (gh, aws, git). Never print the values or sign up for new accounts.`,
      );
    }
  }
  hints.push(
    "Manage the task board: list_tasks / create_task / create_subtask / assign_task / update_task_status / add_task_comment / attach_file_to_task.",
    "Grow the team with create_employee; talk to teammates with message_employee.",
    "Save reusable procedures with save_skill; store durable facts with remember.",
    "For work that must repeat (e.g. a weekly report every Monday at 9:00), use create_recurring_task — Ormex then creates the task automatically on schedule.",
  );
  const connectors = usableConnectorNames(employee, data);
  if (connectors.length > 0) {
    hints.push(
      `You are connected to external systems through connectors: ${connectors.join(", ")}. Their tools start with mcp_ — use them to read and act in those systems. Some actions wait for the Ormex's approval; if one is denied, don't retry it — choose another approach or ask with request_human_input.`,
    );
  }
  return hints;
}

/** Connectors the employee may use that offer at least one tool that is switched on. */
function usableConnectorNames(employee: EmployeeRecord, data: CompanyData): string[] {
  const runtime = connectorRuntime();
  return (data.connectors ?? [])
    .filter((c) => runtime.canUseConnector(c, employee.id))
    .filter((c) => (c.tools ?? []).some((t) => !(c.disabledTools ?? []).includes(t.name)))
    .map((c) => c.name);
}
