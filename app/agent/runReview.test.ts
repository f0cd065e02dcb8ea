import { mkdir, readFile, symlink, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { step } from "../../tests/fixtures/fakeProvider";
import type { TaskAttachment } from "../store/model";
import { runReview } from "./runReview";
import { COMPANY_ID, boardTask, lastUserText, makeWorkKit, worker, type AgentKit } from "./testing/agentKit";
import { workspaceFolder } from "./workspace";

let kit: AgentKit | undefined;
afterEach(async () => {
  await kit?.close();
  kit = undefined;
});

const folderOf = (k: AgentKit, employeeId: string) => workspaceFolder({ platform: k.platform, companyId: COMPANY_ID, employeeId });

async function put(k: AgentKit, employeeId: string, rel: string, text: string): Promise<string> {
  const file = join(await folderOf(k, employeeId), rel);
  await mkdir(dirname(file), { recursive: true });
  await writeFile(file, text);
  return file;
}

function output(path: string, addedBy = "Coder", name = path.split(/[\\/]/).pop()!): TaskAttachment {
  return { id: `a-${path}`, name, path, addedBy, isOutput: true, date: "2026-01-01T00:00:00.000Z" };
}

const changes = (k: AgentKit, id: string) => k.task(id)!.history.map((h) => h.change);

async function reviewKit(attachments: TaskAttachment[], reviewerFiles = true, extra: Partial<Parameters<typeof boardTask>[2]> = {}) {
  kit = await makeWorkKit({
    employees: [worker("coder"), worker("rita", { allowFiles: reviewerFiles }), worker("other")],
    tasks: [boardTask("t1", 7, { title: "Site", details: "Build it", status: "review", assigneeID: "coder", attachments, ...extra })],
  }, ["runReview"]);
  return kit;
}

describe("runReview", () => {
  it("copies the assignee's deliverables into the reviewer's workspace and lists them", async () => {
    const k = await reviewKit([output("out/report.md"), output("notes.txt", "Coder", "")]);
    await put(k, "coder", "out/report.md", "# Report");
    await put(k, "coder", "notes.txt", "n");
    k.fake.enqueue(step.text("Looks fine."));
    await runReview(k.store, "t1", "rita");

    const request = lastUserText(k.fake.requests[0]);
    expect(request).toContain(
      "(no comments)\nDeliverables (copied into your workspace — open them with read_file):\n- review-files/ORMEX-7/report.md\n- review-files/ORMEX-7/notes.txt\n\n",
    );
    expect(await readFile(join(await folderOf(k, "rita"), "review-files/ORMEX-7/report.md"), "utf8")).toBe("# Report");
    // The review tools are offered for this task.
    const tools = k.fake.requests[0].body.tools.map((t: { name: string }) => t.name);
    expect(tools).toEqual(expect.arrayContaining(["approve_task", "request_changes"]));
  });

  it("reads deliverables only from inside the workspace of the employee who registered them", async () => {
    const k = await reviewKit([
      output("../other/secret.txt"),
      output("a/../inside.txt"),
      output("ABSOLUTE"),
      output("link/leak.txt"),
      output("gone.txt"),
      output("from-other.md", "Other"),
    ]);
    await put(k, "other", "secret.txt", "other's secret");
    // An absolute path to a readable file of the data folder, outside every workspace.
    const absolute = join(await k.platform.path.baseDir("appData"), "private.txt");
    await writeFile(absolute, "private");
    const attachments = k.task("t1")!.attachments.map((a) => (a.path === "ABSOLUTE" ? { ...a, path: absolute } : a));
    k.state().updateTask({ ...k.task("t1")!, attachments });
    await put(k, "coder", "inside.txt", "ok");
    const outside = await put(k, "other", "leak/leak.txt", "leaked");
    await symlink(dirname(outside), join(await folderOf(k, "coder"), "link"));
    await put(k, "other", "from-other.md", "by other");
    k.fake.enqueue(step.text("ok"));
    await runReview(k.store, "t1", "rita");

    const listed = lastUserText(k.fake.requests[0]).split("\n").filter((l) => l.startsWith("- review-files/"));
    expect(listed).toEqual(["- review-files/ORMEX-7/inside.txt", "- review-files/ORMEX-7/from-other.md"]);
    expect(await readFile(join(await folderOf(k, "rita"), "review-files/ORMEX-7/from-other.md"), "utf8")).toBe("by other");
  });

  it("every copy failing leaves no deliverables note", async () => {
    const k = await reviewKit([output("missing.md")]);
    k.fake.enqueue(step.text("ok"));
    await runReview(k.store, "t1", "rita");
    expect(lastUserText(k.fake.requests[0])).not.toContain("Deliverables");
  });

  it("a reviewer without file access gets the names only", async () => {
    const k = await reviewKit([output("out/report.md"), output("b.pdf")], false);
    await put(k, "coder", "out/report.md", "x");
    k.fake.enqueue(step.text("ok"));
    await runReview(k.store, "t1", "rita");
    expect(lastUserText(k.fake.requests[0])).toContain("(no comments)\nDeliverables: report.md, b.pdf\n\n");
    await expect(readFile(join(await folderOf(k, "rita"), "review-files/ORMEX-7/report.md"))).rejects.toThrow();
  });

  it("a prose-only review leaves the task in Review for the owner", async () => {
    const k = await reviewKit([], true, {
      reviewRounds: 1,
      comments: [{ id: "c", author: "Coder", text: "Built the site.", date: "2026-01-01T00:00:00.000Z" }],
    });
    k.fake.enqueue(step.text("Seems good to me."));
    await runReview(k.store, "t1", "rita");
    const request = lastUserText(k.fake.requests[0]);
    expect(request.split("\n").slice(0, 7)).toEqual([
      "REVIEW REQUEST: Coder finished task ORMEX-7 and it needs your review before it counts as done.",
      "",
      "Title: Site",
      "Details: Build it",
      "Review round: 2 of 2",
      "Work summary and discussion:",
      "- Coder: Built the site.",
    ]);
    expect(k.task("t1")!.status).toBe("review");
    expect(changes(k, "t1")).toEqual(["Rita didn't complete the review — it's waiting for you"]);
    expect(k.task("t1")!.history[0].author).toBe("Rita");
  });

  it.each([
    ["approve_task", { note: "Great" }, "done", 0],
    ["request_changes", { feedback: "Add tests" }, "inProgress", 1],
  ])("a decision by %s writes no not-completed line", async (tool, args, status, rounds) => {
    const k = await reviewKit([]);
    k.fake.enqueue(step.toolCalls([{ name: tool, args }]), step.text("Done reviewing."));
    await runReview(k.store, "t1", "rita");
    expect(k.task("t1")!.status).toBe(status);
    expect(k.task("t1")!.reviewRounds ?? 0).toBe(rounds);
    expect(changes(k, "t1").some((c) => c.includes("didn't complete the review"))).toBe(false);
  });

  it("an unassigned task names A teammate; a missing task or reviewer does nothing", async () => {
    const k = await reviewKit([], true, { assigneeID: null });
    k.fake.enqueue(step.text("ok"));
    await runReview(k.store, "t1", "nobody");
    await runReview(k.store, "nope", "rita");
    expect(k.fake.requests).toHaveLength(0);
    await runReview(k.store, "t1", "rita");
    expect(lastUserText(k.fake.requests[0]).startsWith("REVIEW REQUEST: A teammate finished task ORMEX-7")).toBe(true);
  });

  it("a reviewer who becomes busy while the files are copied gets the review next, not the owner", async () => {
    const k = await reviewKit([output("out/report.md")]);
    await put(k, "coder", "out/report.md", "# Report");
    const review = runReview(k.store, "t1", "rita");
    // The copying has begun (runReview waits on the file service); Rita starts a chat meanwhile.
    k.state().setBusy("rita", true);
    await review;
    expect(k.fake.requests).toHaveLength(0);
    expect(changes(k, "t1")).toEqual(["Review queued — Rita will review it next"]);
    expect(k.state().reviewQueue.rita).toEqual(["t1"]);

    // Her chat ends: the queue hands her the review.
    k.fake.enqueue(step.toolCalls([{ name: "approve_task", args: { note: "Fine" } }]), step.text("Approved."));
    k.state().setBusy("rita", false);
    k.state().processQueue("rita");
    await vi.waitFor(() => {
      expect(k.task("t1")!.status).toBe("done");
      expect(k.fake.requests).toHaveLength(2);
      expect(k.state().busy.rita).toBe(false);
    });
    expect(lastUserText(k.fake.requests[0])).toContain("- review-files/ORMEX-7/report.md");
    expect(changes(k, "t1").some((c) => c.includes("didn't complete the review"))).toBe(false);
  });

  it("an inactive reviewer's refused turn leaves the review to the owner", async () => {
    const k = await reviewKit([]);
    k.state().updateEmployee({ ...k.employee("rita")!, status: "paused" });
    await runReview(k.store, "t1", "rita");
    expect(k.fake.requests).toHaveLength(0);
    expect(changes(k, "t1")).toEqual(["Rita didn't complete the review — it's waiting for you"]);
  });
});
