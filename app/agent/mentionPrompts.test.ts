import { buildChatMentionPrompt, buildCommentMentionPrompt } from "./mentionPrompts";

describe("mention prompts", () => {
  it("chat mention while chatting with another employee", () => {
    expect(buildChatMentionPrompt("You", "@Writer draft the post", "Coder")).toBe(
      "You mentioned you in a message (said while chatting with Coder):\n\n“@Writer draft the post”\n\n" +
        "If this asks something of you, act on it with your tools (list_tasks / add_task_comment / update_task_status / message_employee). Otherwise reply with a one-line acknowledgement.",
    );
    expect(buildChatMentionPrompt("You", "hi", null).split("\n")[0]).toBe("You mentioned you in a message:");
  });

  it("comment mention quotes the comment and the last 8 comments cut to 300 characters", () => {
    const comments = Array.from({ length: 10 }, (_, i) => ({ author: `A${i}`, text: `${i}`.repeat(400) }));
    const lines = buildCommentMentionPrompt({
      author: "Coder",
      text: "@Writer can you check?",
      taskKey: "WEB-3",
      task: { title: "Footer", status: "inProgress", comments },
      assigneeName: "nobody",
    }).split("\n");
    expect(lines[0]).toBe("Coder mentioned you in a comment on task WEB-3 “Footer” (assigned to nobody, status inProgress):");
    expect(lines.slice(1, 5)).toEqual(["", "“@Writer can you check?”", "", "Recent discussion:"]);
    expect(lines.slice(5, 13)).toEqual(comments.slice(2).map((c) => `- ${c.author}: ${c.text.slice(0, 300)}`));
    expect(lines.slice(13)).toEqual([
      "",
      "Act on this now with your TOOLS — add_task_comment on WEB-3 with what's asked, update_task_status on YOUR OWN tasks if referenced, or message_employee. Writing prose is not enough. If nothing is needed from you, reply with one line.",
    ]);
  });
});
