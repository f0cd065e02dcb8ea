import { afterEach, describe, expect, it } from "vitest";
import { step, type RecordedRequest } from "../../tests/fixtures/fakeProvider";
import { answerChatMention, answerCommentMention } from "./mentionAnswers";
import { boardTask, lastUserText, makeWorkKit, until, worker, type AgentKit } from "./testing/agentKit";

let kit: AgentKit | undefined;
afterEach(async () => {
  await kit?.close();
  kit = undefined;
});

const comments = (k: AgentKit, id: string) => k.task(id)!.comments.map((c) => `${c.author}: ${c.text}`);
const firstLine = (r: RecordedRequest) => lastUserText(r).split("\n")[0];

async function teamKit() {
  kit = await makeWorkKit({
    employees: [worker("coder"), worker("writer")],
    tasks: [boardTask("t1", 3, { title: "Footer", status: "inProgress", assigneeID: "coder" })],
  });
  return kit;
}

describe("answerCommentMention", () => {
  it("a comment by the assignee mentioning a teammate prompts the teammate, whose prose lands on the task", async () => {
    const k = await teamKit();
    const long = "Sure — ".padEnd(2000, "x");
    k.fake.enqueue(step.text(long));
    k.state().addComment("t1", "Coder", "@Writer can you check the copy?");
    await until(() => k.task("t1")!.comments.length === 2);

    expect(k.fake.requests).toHaveLength(1);
    expect(lastUserText(k.fake.requests[0])).toBe(
      [
        "Coder mentioned you in a comment on task ORMEX-3 “Footer” (assigned to Coder, status inProgress):",
        "",
        "“@Writer can you check the copy?”",
        "",
        "Recent discussion:",
        "- Coder: @Writer can you check the copy?",
        "",
        "Act on this now with your TOOLS — add_task_comment on ORMEX-3 with what's asked, update_task_status on YOUR OWN tasks if referenced, or message_employee. Writing prose is not enough. If nothing is needed from you, reply with one line.",
      ].join("\n"),
    );
    expect(comments(k, "t1")[1]).toBe(`Writer: ${long.slice(0, 1500)}`);
  });

  it("a comment mentioning only the assignee prompts nobody", async () => {
    const k = await teamKit();
    k.state().addComment("t1", "You", "@Coder how is it going?");
    // A later mention of a teammate is answered after anything the first one started.
    k.fake.enqueue(step.text("On it."));
    k.state().addComment("t1", "You", "@Writer and the copy?");
    await until(() => k.task("t1")!.comments.length === 3);
    expect(k.fake.requests.map(firstLine)).toEqual([
      "You mentioned you in a comment on task ORMEX-3 “Footer” (assigned to Coder, status inProgress):",
    ]);
    expect(lastUserText(k.fake.requests[0])).toContain("“@Writer and the copy?”");
  });

  it("an answer given through add_task_comment is not posted twice", async () => {
    const k = await teamKit();
    k.fake.enqueue(step.toolCalls([{ name: "add_task_comment", args: { task: "ORMEX-3", comment: "Copy checked." } }]), step.text("Commented."));
    await answerCommentMention(k.store, "t1", "writer", "Coder", "@Writer check?");
    expect(comments(k, "t1")).toEqual(["Writer: Copy checked."]);
  });

  it("a failed turn posts nothing", async () => {
    const k = await teamKit();
    k.fake.enqueue(step.status(400));
    await answerCommentMention(k.store, "t1", "writer", "Coder", "@Writer check?");
    expect(k.task("t1")!.comments).toEqual([]);
    expect(k.chat("writer").some((m) => m.isError)).toBe(true);
  });

  it.each([
    ["paused", { status: "paused" as const }],
    ["terminated", { status: "terminated" as const }],
  ])("a %s employee is not prompted", async (_n, over) => {
    const k = await teamKit();
    k.state().updateEmployee({ ...k.employee("writer")!, ...over });
    await answerCommentMention(k.store, "t1", "writer", "Coder", "@Writer check?");
    expect(k.fake.requests).toHaveLength(0);
    expect(k.chat("writer")).toEqual([]);
  });

  it("a busy employee is not prompted, and a missing task or employee does nothing", async () => {
    const k = await teamKit();
    k.state().setBusy("writer", true, "m");
    await answerCommentMention(k.store, "t1", "writer", "Coder", "@Writer check?");
    await answerCommentMention(k.store, "gone", "coder", "You", "@Coder");
    await answerCommentMention(k.store, "t1", "gone", "You", "@Gone");
    expect(k.fake.requests).toHaveLength(0);
    expect(k.chat("writer")).toEqual([]);
  });
});

describe("answerChatMention", () => {
  it("the owner chatting with Coder mentions Writer: Writer's turn quotes the message", async () => {
    const k = await teamKit();
    k.fake.setFallback(step.respond((r) => step.text(firstLine(r).startsWith("You mentioned") ? "On it." : "Hi.")));
    k.state().sendMessage("coder", "Let's ask @Writer for a tagline");
    await until(() => k.fake.requests.length === 2 && !k.state().busy["writer"] && !k.state().busy["coder"]);
    const toWriter = k.fake.requests.find((r) => firstLine(r).startsWith("You mentioned"))!;
    expect(lastUserText(toWriter)).toBe(
      "You mentioned you in a message (said while chatting with Coder):\n\n“Let's ask @Writer for a tagline”\n\n" +
        "If this asks something of you, act on it with your tools (list_tasks / add_task_comment / update_task_status / message_employee). Otherwise reply with a one-line acknowledgement.",
    );
    expect(k.chat("writer").map((m) => m.role)).toEqual(["user", "assistant"]);
  });

  it("a busy or inactive employee is not prompted", async () => {
    const k = await teamKit();
    k.state().setBusy("writer", true, "m");
    await answerChatMention(k.store, "writer", "You", "@Writer hi", null);
    k.state().setBusy("writer", false);
    k.state().updateEmployee({ ...k.employee("writer")!, status: "paused" });
    await answerChatMention(k.store, "writer", "You", "@Writer hi", null);
    expect(k.fake.requests).toHaveLength(0);
    expect(k.chat("writer")).toEqual([]);
  });
});
