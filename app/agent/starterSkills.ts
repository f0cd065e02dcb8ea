// A new hire's first skills: one background call to the employee's own model
// that answers with save_skill calls, each of which is saved. Failures are
// swallowed: without a key there are simply no starter skills.
import type { ToolCall } from "../providers/types";
import type { EmployeeRecord } from "../store/model";
import type { StoreApi } from "../store/storeTypes";
import { callModelOnce } from "./oneShotCall";
import { findEmployee, isStillCompany } from "./storeAccess";

export const STARTER_SKILLS_SYSTEM_PROMPT =
  "You set up a new AI employee's initial skill library. Based on their role, create exactly 3 concise, genuinely useful reusable skills (procedures/checklists) they'll apply often. Call save_skill three times.";

export const STARTER_SAVE_SKILL_TOOL = {
  name: "save_skill",
  description: "Save one reusable starter skill.",
  properties: {
    name: { type: "string" },
    summary: { type: "string" },
    content: { type: "string" },
  } as Record<string, unknown>,
  required: ["name", "summary", "content"],
};

export function starterSkillsUserMessage(e: Pick<EmployeeRecord, "name" | "title" | "department" | "persona">): string {
  const persona = e.persona ? ` Persona: ${e.persona}` : "";
  return `New employee: ${e.name}, ${e.title} in ${e.department}.${persona}\nCreate 3 starter skills for this role.`;
}

/** A tool argument as text: absent is empty, text stays, anything else is written as JSON. */
export function argText(value: unknown): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return JSON.stringify(value);
}

/** The skills a reply asks to save, in order; calls without a name are skipped. */
export function starterSkillsOf(toolCalls: readonly ToolCall[]): { name: string; summary: string; content: string }[] {
  return toolCalls
    .filter((c) => c.name === "save_skill")
    .map((c) => ({ name: argText(c.args?.name), summary: argText(c.args?.summary), content: argText(c.args?.content) }))
    .filter((s) => s.name !== "");
}

/** Gives a newly hired employee its starter skills; never fails. */
export async function createStarterSkills(store: StoreApi, employeeId: string): Promise<void> {
  try {
    const start = store.getState();
    const employee = findEmployee(start.data, employeeId);
    if (!employee || !employee.learningEnabled) return;
    const companyId = start.companyId;
    const reply = await callModelOnce(store, {
      companyId,
      employeeId: employee.id,
      model: { provider: employee.provider, model: employee.modelID },
      system: STARTER_SKILLS_SYSTEM_PROMPT,
      user: starterSkillsUserMessage(employee),
      tools: [STARTER_SAVE_SKILL_TOOL],
    });
    if (!reply || !isStillCompany(store, companyId)) return;
    // Let go while it was being set up: its skills would belong to nobody.
    if (!findEmployee(store.getState().data, employee.id)) return;
    for (const skill of starterSkillsOf(reply.toolCalls)) {
      store.getState().upsertSkill(employee.id, skill.name, skill.summary, skill.content);
    }
  } catch {
    // Background work: a missing key or a network failure just means no skills.
  }
}
