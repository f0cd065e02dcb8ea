import { buildReadmeUserMessage, stripReadmeFences } from "./readmeRequest";

describe("stripReadmeFences", () => {
  it.each([
    ["plain text is trimmed", "  # Title\n\nBody \n", "# Title\n\nBody"],
    ["a markdown fence", "```markdown\n# Title\nBody\n```", "# Title\nBody"],
    ["a bare fence", "```\n# T\n```", "# T"],
    ["surrounding blanks before the fence", "\n ```md\n# T\n```  \n", "# T"],
    ["a fence only inside the text stays", "# T\n```js\nx()\n```", "# T\n```js\nx()\n```"],
    ["an empty fence leaves nothing", "```markdown\n```", ""],
    ["an empty reply", "   ", ""],
  ])("%s", (_n, reply, doc) => expect(stripReadmeFences(reply)).toBe(doc));
});

describe("buildReadmeUserMessage", () => {
  type T = {
    key: string;
    title: string;
    status: string;
    parentTaskID?: string | null;
    assignee: string | null;
    comments?: { text: string }[];
    attachments?: { name: string; isOutput?: boolean }[];
  };
  const build = (tasks: T[], project = { name: "Website", code: "WEB", goal: "", readme: "" }) =>
    buildReadmeUserMessage({ project, tasks, keyOf: (t) => t.key, assigneeNameOf: (t) => t.assignee });

  it("a new project without tasks", () => {
    expect(build([])).toBe(
      [
        "Project: Website [WEB]",
        "Goal: (none)",
        "",
        "Existing document (update it):",
        "(none — create it)",
        "",
        "Completed work:",
        "(none)",
        "",
        "In progress / planned:",
        "(none)",
        "",
        "Rewrite the full README now.",
      ].join("\n"),
    );
  });

  it("lists completed work (subtasks too) with files and the latest note, and open top-level tasks", () => {
    const text = build(
      [
        {
          key: "WEB-1",
          title: "Hero",
          status: "done",
          assignee: "Coder",
          comments: [{ text: "Built it with CSS grid" }, { text: "🙋 Needs your input: colour?" }, { text: "⏳ waiting" }],
          attachments: [
            { name: "hero.html", isOutput: true },
            { name: "brief.pdf", isOutput: false },
            { name: "hero.css", isOutput: true },
          ],
        },
        { key: "WEB-2", title: "Sub", status: "done", parentTaskID: "p", assignee: null, comments: [{ text: "n".repeat(500) }] },
        { key: "WEB-3", title: "Footer", status: "inProgress", assignee: "Coder" },
        { key: "WEB-4", title: "Sub open", status: "backlog", parentTaskID: "p", assignee: null },
      ],
      { name: "Website", code: "WEB", goal: "Ship v2", readme: "# Old" },
    );
    expect(text).toContain("Goal: Ship v2");
    expect(text).toContain("Existing document (update it):\n# Old\n");
    expect(text).toContain(
      "Completed work:\n- WEB-1 “Hero” — by Coder · files: hero.html, hero.css\n  Built it with CSS grid\n" +
        `- WEB-2 “Sub” — by —\n  ${"n".repeat(400)}\n\nIn progress / planned:\n- WEB-3 “Footer” [inProgress]\n\nRewrite`,
    );
  });
});
