// The text a task's turn starts with. Pure: runTask looks up the project,
// the parent and the key and hands them in.

export const WORK_PROMPT_COMMENTS = 12;
export const WORK_PROMPT_COMMENT_CHARS = 500;

export interface WorkPromptInput {
  taskKey: string;
  task: {
    title: string;
    details?: string | null;
    priority: string;
    comments?: readonly { author: string; text: string }[] | null;
  };
  /** The task's project, when it still exists. */
  project?: { name: string; goal?: string | null } | null;
  /** The task's parent, when it is a subtask whose parent still exists. */
  parent?: { title: string } | null;
  /** The complexity note of a triaged task (it starts with a line break), or empty. */
  complexityNote?: string;
}

export function buildWorkPrompt(input: WorkPromptInput): string {
  const { task, project, parent } = input;
  const lines: string[] = [
    "Work on this task from the company task board:",
    "",
    `Task ID: ${input.taskKey}`,
    `Title: ${task.title}`,
    `Priority: ${task.priority}`,
    `Details: ${task.details ? task.details : "(none)"}`,
  ];
  if (project) {
    lines.push(`Project: ${project.name}${project.goal ? ` — goal: ${project.goal}` : ""}`);
  }
  if (parent) {
    lines.push(`This is a SUBTASK of “${parent.title}”.`);
  }
  const comments = task.comments ?? [];
  if (comments.length > 0) {
    lines.push("Discussion so far (may contain answers for you):");
    for (const c of comments.slice(-WORK_PROMPT_COMMENTS)) {
      lines.push(`- ${c.author}: ${c.text.slice(0, WORK_PROMPT_COMMENT_CHARS)}`);
    }
  }
  lines.push(
    "",
    "Work until it is DONE or you genuinely need a human. Rules:",
    "- If large, break into subtasks with create_subtask (optionally assign_to a teammate).",
    "- Save any deliverable file with write_file, then register it with attach_file_to_task.",
    "- If a teammate can help, use message_employee. Only if a HUMAN must decide, use request_human_input then stop.",
    "- Make every change through TOOLS. When finished you MUST call update_task_status (\"review\" or \"done\") AND add_task_comment summarising what you delivered." +
      (input.complexityNote ?? ""),
  );
  return lines.join("\n");
}
