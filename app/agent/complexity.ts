// Complexity triage: the one-shot request that asks an employee's main model
// how hard a task is, and the reading of its answer. The request itself is
// sent by runTask; everything here is pure so the fallbacks can be tested
// without a model.

export type ComplexityLevel = "easy" | "medium" | "complex";

export const COMPLEXITY_LEVELS: readonly ComplexityLevel[] = ["easy", "medium", "complex"];

export const TRIAGE_SYSTEM_PROMPT =
  "You triage tasks by complexity so they route to the right model tier. easy: quick answers/small edits. medium: one focused deliverable. complex: multi-step, research-heavy, or several deliverables. Call rate_complexity exactly once.";

export const RATE_COMPLEXITY_TOOL = {
  name: "rate_complexity",
  description: "Report the task's complexity.",
  properties: {
    level: { type: "string", enum: ["easy", "medium", "complex"] },
  } as Record<string, unknown>,
  required: ["level"],
};

/** The one user message of the triage request. */
export function triageUserMessage(task: { title: string; details?: string | null }): string {
  const details = task.details ? task.details : "(none)";
  return `Task: ${task.title}\nDetails: ${details}`;
}

/** Order in which levels are looked for in a reply that came without a tool call. */
const TEXT_SEARCH_ORDER: readonly ComplexityLevel[] = ["complex", "medium", "easy"];

function isLevel(value: unknown): value is ComplexityLevel {
  return typeof value === "string" && (COMPLEXITY_LEVELS as readonly string[]).includes(value);
}

/**
 * The level a triage reply names. The first rate_complexity call decides
 * when its level is valid; otherwise the reply's text is searched for the
 * level words in the fixed order complex, medium, easy; with nothing found
 * the task counts as complex, which keeps it on the main model.
 */
export function parseComplexityReply(reply: {
  text?: string | null;
  toolCalls?: readonly { name: string; args?: unknown }[] | null;
}): ComplexityLevel {
  const call = (reply.toolCalls ?? []).find((c) => c.name === "rate_complexity");
  if (call) {
    const args = call.args;
    const level = args && typeof args === "object" ? (args as Record<string, unknown>).level : undefined;
    if (isLevel(level)) return level;
  }
  const text = (reply.text ?? "").toLowerCase();
  for (const level of TEXT_SEARCH_ORDER) {
    if (text.includes(level)) return level;
  }
  return "complex";
}

/** The line appended to the work prompt for a triaged task (starts with a line break). */
export function complexityNote(level: ComplexityLevel): string {
  switch (level) {
    case "easy":
      return "\nComplexity: EASY — handle it directly, no subtasks.";
    case "medium":
      return "\nComplexity: MEDIUM — a single focused piece of work.";
    case "complex":
      return "\nComplexity: COMPLEX — break this into subtasks with create_subtask first; each is triaged separately.";
  }
}
