// The prompts that start a mentioned employee's turn. Pure.

export const COMMENT_MENTION_DISCUSSION = 8;
export const COMMENT_MENTION_COMMENT_CHARS = 300;
/** How much of a prose-only answer is posted back on the task. */
export const COMMENT_MENTION_REPLY_CHARS = 1500;

export interface CommentMentionInput {
  author: string;
  text: string;
  taskKey: string;
  task: { title: string; status: string; comments?: readonly { author: string; text: string }[] | null };
  /** The assignee's name, or "nobody". */
  assigneeName: string;
}

export function buildCommentMentionPrompt(input: CommentMentionInput): string {
  const discussion = (input.task.comments ?? [])
    .slice(-COMMENT_MENTION_DISCUSSION)
    .map((c) => `- ${c.author}: ${c.text.slice(0, COMMENT_MENTION_COMMENT_CHARS)}`)
    .join("\n");
  return [
    `${input.author} mentioned you in a comment on task ${input.taskKey} “${input.task.title}” (assigned to ${input.assigneeName}, status ${input.task.status}):`,
    "",
    `“${input.text}”`,
    "",
    "Recent discussion:",
    discussion,
    "",
    `Act on this now with your TOOLS — add_task_comment on ${input.taskKey} with what's asked, update_task_status on YOUR OWN tasks if referenced, or message_employee. Writing prose is not enough. If nothing is needed from you, reply with one line.`,
  ].join("\n");
}

export function buildChatMentionPrompt(author: string, text: string, chattingWith?: string | null): string {
  const where = chattingWith ? ` (said while chatting with ${chattingWith})` : "";
  return [
    `${author} mentioned you in a message${where}:`,
    "",
    `“${text}”`,
    "",
    "If this asks something of you, act on it with your tools (list_tasks / add_task_comment / update_task_status / message_employee). Otherwise reply with a one-line acknowledgement.",
  ].join("\n");
}
