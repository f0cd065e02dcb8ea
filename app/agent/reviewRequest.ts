// The text a review turn starts with. Pure: runReview gathers the facts.

export const REVIEW_COMMENTS = 12;
export const REVIEW_COMMENT_CHARS = 800;

export interface ReviewRequestInput {
  taskKey: string;
  /** Name of the assignee, or "A teammate". */
  assigneeName: string;
  task: {
    title: string;
    details?: string | null;
    comments?: readonly { author: string; text: string }[] | null;
  };
  /** Change requests made so far (the round being reviewed is this + 1). */
  round: number;
  maxReviewRounds: number;
  /** Empty, or a line break followed by the deliverables lines. */
  deliverablesNote: string;
}

/** The note naming the copies made in the reviewer's workspace; empty when none was made. */
export function copiedDeliverablesNote(copies: readonly string[]): string {
  if (copies.length === 0) return "";
  return (
    "\nDeliverables (copied into your workspace — open them with read_file):" +
    copies.map((c) => `\n- ${c}`).join("")
  );
}

/** The note for a reviewer without file access: the deliverables by name only. */
export function namedDeliverablesNote(names: readonly string[]): string {
  return `\nDeliverables: ${names.join(", ")}`;
}

export function buildReviewRequest(input: ReviewRequestInput): string {
  const { task } = input;
  const comments = task.comments ?? [];
  const discussion =
    comments.length === 0
      ? "(no comments)"
      : comments
          .slice(-REVIEW_COMMENTS)
          .map((c) => `- ${c.author}: ${c.text.slice(0, REVIEW_COMMENT_CHARS)}`)
          .join("\n");
  return [
    `REVIEW REQUEST: ${input.assigneeName} finished task ${input.taskKey} and it needs your review before it counts as done.`,
    "",
    `Title: ${task.title}`,
    `Details: ${task.details ? task.details : "(none)"}`,
    `Review round: ${input.round + 1} of ${input.maxReviewRounds}`,
    "Work summary and discussion:",
    discussion + input.deliverablesNote,
    "",
    "Check that the work fully meets the task and is good quality — verify with your tools where you can.",
    "Then you MUST call exactly one of:",
    "- approve_task — the work is complete and good enough.",
    "- request_changes — with specific, actionable feedback on what to fix.",
    "Be pragmatic: don't send work back over minor style preferences.",
  ].join("\n");
}
