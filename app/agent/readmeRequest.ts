// The project README refresh request and the reading of its answer. Pure:
// projectReadme.ts gathers the project's tasks and sends the request.

export const README_SYSTEM_PROMPT =
  "You maintain a project's living README in Markdown. Produce one well-structured GitHub-style README an engineer could read to understand the project completely. Start with a level-1 title and one-paragraph overview, then level-2 sections (include those that apply): Overview, Goals & Scope, Tech Stack, Architecture & Approach, Key Decisions (what was chosen and WHY), Progress & Status, Deliverables, Open Items. Preserve still-accurate details from the existing doc and fold in what changed. Don't invent facts. Output ONLY the Markdown, no code fence around the whole thing.";

export const README_NOTE_CHARS = 400;

interface ReadmeTask {
  title: string;
  status: string;
  parentTaskID?: string | null;
  comments?: readonly { text: string }[] | null;
  attachments?: readonly { name: string; isOutput?: boolean }[] | null;
}

export interface ReadmeRequestInput<T extends ReadmeTask> {
  project: { name: string; code: string; goal?: string | null; readme?: string | null };
  /** The project's tasks, in stored order. */
  tasks: readonly T[];
  keyOf: (task: T) => string;
  /** The assignee's name, or null when the task has none or it no longer exists. */
  assigneeNameOf: (task: T) => string | null;
}

/** The newest comment that is neither a question to the owner nor a wait notice, cut to 400 characters. */
function latestNote(task: ReadmeTask): string {
  const comments = task.comments ?? [];
  for (let i = comments.length - 1; i >= 0; i--) {
    const text = comments[i].text;
    if (!text.startsWith("🙋") && !text.startsWith("⏳")) return text.slice(0, README_NOTE_CHARS);
  }
  return "";
}

export function buildReadmeUserMessage<T extends ReadmeTask>(input: ReadmeRequestInput<T>): string {
  const { project, tasks } = input;
  const completed = tasks.filter((t) => t.status === "done");
  const open = tasks.filter((t) => t.status !== "done" && !t.parentTaskID);
  const completedBlocks = completed.map((t) => {
    const outputs = (t.attachments ?? []).filter((a) => a.isOutput).map((a) => a.name);
    const files = outputs.length > 0 ? ` · files: ${outputs.join(", ")}` : "";
    const by = input.assigneeNameOf(t) ?? "—";
    return `- ${input.keyOf(t)} “${t.title}” — by ${by}${files}\n  ${latestNote(t)}`;
  });
  const openLines = open.map((t) => `- ${input.keyOf(t)} “${t.title}” [${t.status}]`);
  return [
    `Project: ${project.name} [${project.code}]`,
    `Goal: ${project.goal ? project.goal : "(none)"}`,
    "",
    "Existing document (update it):",
    project.readme ? project.readme : "(none — create it)",
    "",
    "Completed work:",
    completedBlocks.length > 0 ? completedBlocks.join("\n") : "(none)",
    "",
    "In progress / planned:",
    openLines.length > 0 ? openLines.join("\n") : "(none)",
    "",
    "Rewrite the full README now.",
  ].join("\n");
}

/**
 * The document in a model's README answer: trimmed, and when the answer is
 * wrapped in a code fence, without the opening fence (with its language word)
 * and the closing fence.
 */
export function stripReadmeFences(reply: string): string {
  let text = reply.trim();
  if (text.startsWith("```")) {
    text = text.replace(/^```[A-Za-z]*\r?\n/, "");
    text = text.replace(/```$/, "");
    text = text.trim();
  }
  return text;
}
