import { buildReviewRequest, copiedDeliverablesNote, namedDeliverablesNote } from "./reviewRequest";

// What a reviewer must be told, not the prompt's every word: which task, whose
// work, the round, the discussion (bounded), the deliverables, and that the
// turn must end in one of the two review tools.
describe("buildReviewRequest", () => {
  const request = (over: Partial<Parameters<typeof buildReviewRequest>[0]> = {}) =>
    buildReviewRequest({
      taskKey: "ORMEX-4",
      assigneeName: "A teammate",
      task: { title: "Draft", details: "", comments: [] },
      round: 0,
      maxReviewRounds: 2,
      deliverablesNote: "",
      ...over,
    });

  it("names the task, the worker and the round, and asks for exactly one verdict", () => {
    const lines = request().split("\n");
    expect(lines[0]).toContain("A teammate");
    expect(lines[0]).toContain("ORMEX-4");
    expect(lines).toContain("Title: Draft");
    expect(lines).toContain("Details: (none)");
    expect(lines).toContain("Review round: 1 of 2");
    expect(lines).toContain("(no comments)");
    const verdict = lines.slice(lines.findIndex((l) => l.includes("MUST")));
    expect(verdict.some((l) => l.startsWith("- approve_task"))).toBe(true);
    expect(verdict.some((l) => l.startsWith("- request_changes"))).toBe(true);
  });

  it("keeps the last 12 comments, each cut to 800 characters, and lists the copies after them", () => {
    const comments = Array.from({ length: 14 }, (_, i) => ({ author: "Coder", text: `${i}`.padEnd(900, "x") }));
    const text = request({
      taskKey: "WEB-2",
      assigneeName: "Coder",
      task: { title: "Site", details: "Build it", comments },
      round: 1,
      deliverablesNote: copiedDeliverablesNote(["review-files/WEB-2/report.md", "review-files/WEB-2/a.txt"]),
    });
    const lines = text.split("\n");
    expect(lines).toContain("Details: Build it");
    expect(lines).toContain("Review round: 2 of 2");
    const discussion = lines.filter((l) => l.startsWith("- Coder: "));
    expect(discussion).toHaveLength(12);
    expect(discussion[0]).toBe(`- Coder: ${"2".padEnd(800, "x")}`);
    const at = lines.indexOf("Deliverables (copied into your workspace — open them with read_file):");
    expect(at).toBeGreaterThan(lines.indexOf(discussion[11]));
    expect(lines.slice(at + 1, at + 3)).toEqual(["- review-files/WEB-2/report.md", "- review-files/WEB-2/a.txt"]);
  });

  it("deliverable notes", () => {
    expect(copiedDeliverablesNote([])).toBe("");
    expect(namedDeliverablesNote(["a.md", "b.pdf"])).toBe("\nDeliverables: a.md, b.pdf");
  });
});
