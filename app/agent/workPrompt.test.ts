import { buildWorkPrompt } from "./workPrompt";

const RULES = [
  "Work until it is DONE or you genuinely need a human. Rules:",
  "- If large, break into subtasks with create_subtask (optionally assign_to a teammate).",
  "- Save any deliverable file with write_file, then register it with attach_file_to_task.",
  "- If a teammate can help, use message_employee. Only if a HUMAN must decide, use request_human_input then stop.",
  '- Make every change through TOOLS. When finished you MUST call update_task_status ("review" or "done") AND add_task_comment summarising what you delivered.',
];

describe("buildWorkPrompt", () => {
  it("a bare task: header, empty line, four facts, empty line, rules", () => {
    const prompt = buildWorkPrompt({
      taskKey: "ORMEX-3",
      task: { title: "Write the launch post", details: "", priority: "high", comments: [] },
    });
    expect(prompt).toBe(
      [
        "Work on this task from the company task board:",
        "",
        "Task ID: ORMEX-3",
        "Title: Write the launch post",
        "Priority: high",
        "Details: (none)",
        "",
        ...RULES,
      ].join("\n"),
    );
  });

  it("adds project, parent and discussion lines and ends with the complexity note", () => {
    const prompt = buildWorkPrompt({
      taskKey: "WEB-12",
      task: {
        title: "Hero section",
        details: "Make it pop",
        priority: "medium",
        comments: [{ author: "You", text: "Use blue" }],
      },
      project: { name: "Website", goal: "Ship v2" },
      parent: { title: "Landing page" },
      complexityNote: "\nComplexity: EASY — handle it directly, no subtasks.",
    });
    const lines = prompt.split("\n");
    expect(lines.slice(2, 10)).toEqual([
      "Task ID: WEB-12",
      "Title: Hero section",
      "Priority: medium",
      "Details: Make it pop",
      "Project: Website — goal: Ship v2",
      "This is a SUBTASK of “Landing page”.",
      "Discussion so far (may contain answers for you):",
      "- You: Use blue",
    ]);
    expect(lines[lines.length - 1]).toBe("Complexity: EASY — handle it directly, no subtasks.");
    expect(lines[lines.length - 2]).toBe(RULES[4]);
  });

  it("a project without goal names only the project", () => {
    const prompt = buildWorkPrompt({
      taskKey: "WEB-1",
      task: { title: "t", priority: "low" },
      project: { name: "Website", goal: "" },
    });
    expect(prompt.split("\n")).toContain("Project: Website");
  });

  it("shows the last 12 of 20 comments, each cut to 500 characters", () => {
    const comments = Array.from({ length: 20 }, (_, i) => ({ author: `A${i}`, text: String(i % 10).repeat(600) }));
    const prompt = buildWorkPrompt({ taskKey: "ORMEX-1", task: { title: "t", priority: "low", comments } });
    const shown = prompt.split("\n").filter((l) => l.startsWith("- A"));
    expect(shown).toHaveLength(12);
    expect(shown[0]).toBe(`- A8: ${"8".repeat(500)}`);
    expect(shown[11]).toBe(`- A19: ${"9".repeat(500)}`);
  });
});
