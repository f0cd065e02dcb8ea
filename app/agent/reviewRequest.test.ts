import { buildReviewRequest, copiedDeliverablesNote, namedDeliverablesNote } from "./reviewRequest";

const TAIL = [
  "",
  "Check that the work fully meets the task and is good quality — verify with your tools where you can.",
  "Then you MUST call exactly one of:",
  "- approve_task — the work is complete and good enough.",
  "- request_changes — with specific, actionable feedback on what to fix.",
  "Be pragmatic: don't send work back over minor style preferences.",
];

describe("buildReviewRequest", () => {
  it("a task without comments or deliverables", () => {
    expect(
      buildReviewRequest({
        taskKey: "ORMEX-4",
        assigneeName: "A teammate",
        task: { title: "Draft", details: "", comments: [] },
        round: 0,
        maxReviewRounds: 2,
        deliverablesNote: "",
      }),
    ).toBe(
      [
        "REVIEW REQUEST: A teammate finished task ORMEX-4 and it needs your review before it counts as done.",
        "",
        "Title: Draft",
        "Details: (none)",
        "Review round: 1 of 2",
        "Work summary and discussion:",
        "(no comments)",
        ...TAIL,
      ].join("\n"),
    );
  });

  it("second round of two, discussion cut to 12 comments of 800 characters, copies listed", () => {
    const comments = Array.from({ length: 14 }, (_, i) => ({ author: "Coder", text: `${i}`.padEnd(900, "x") }));
    const text = buildReviewRequest({
      taskKey: "WEB-2",
      assigneeName: "Coder",
      task: { title: "Site", details: "Build it", comments },
      round: 1,
      maxReviewRounds: 2,
      deliverablesNote: copiedDeliverablesNote(["review-files/WEB-2/report.md", "review-files/WEB-2/a.txt"]),
    });
    const lines = text.split("\n");
    expect(lines).toContain("Review round: 2 of 2");
    const discussion = lines.filter((l) => l.startsWith("- Coder: "));
    expect(discussion).toHaveLength(12);
    expect(discussion[0]).toBe(`- Coder: ${"2".padEnd(800, "x")}`);
    const at = lines.indexOf("Deliverables (copied into your workspace — open them with read_file):");
    expect(lines[at - 1]).toBe(discussion[11]);
    expect(lines.slice(at + 1, at + 3)).toEqual(["- review-files/WEB-2/report.md", "- review-files/WEB-2/a.txt"]);
    expect(lines.slice(at + 3)).toEqual(TAIL);
  });

  it("deliverable notes", () => {
    expect(copiedDeliverablesNote([])).toBe("");
    expect(namedDeliverablesNote(["a.md", "b.pdf"])).toBe("\nDeliverables: a.md, b.pdf");
  });
});
