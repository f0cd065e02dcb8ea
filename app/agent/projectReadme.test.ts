import { afterEach, describe, expect, it } from "vitest";
import { step } from "../../tests/fixtures/fakeProvider";
import type { ProjectRecord } from "../store/model";
import { regenerateProjectReadme } from "./projectReadme";
import { boardTask, lastUserText, makeWorkKit, until, worker, type AgentKit } from "./testing/agentKit";

let kit: AgentKit | undefined;
afterEach(async () => {
  await kit?.close();
  kit = undefined;
});

const project: ProjectRecord = { id: "p", name: "Website", goal: "Ship v2", code: "WEB", paused: false, readme: "# Old doc", createdAt: "2026-01-01T00:00:00.000Z" };
const readme = (k: AgentKit) => k.data().projects[0].readme;

describe("regenerateProjectReadme", () => {
  it("stores the reply without its fences and meters the writer", async () => {
    kit = await makeWorkKit({
      employees: [worker("ada")],
      projects: [project],
      tasks: [
        boardTask("t1", 1, { title: "Hero", status: "done", projectID: "p", assigneeID: "ada" }),
        boardTask("t2", 2, { title: "Footer", status: "backlog", projectID: "p" }),
      ],
    });
    kit.fake.enqueue(step.text("```markdown\n# Website\n\nNew overview.\n```", { usage: { input: 1000, output: 500 } }));
    await regenerateProjectReadme(kit.store, "p", "ada");

    const [request] = kit.fake.requests;
    expect(request.body.model).toBe("claude-sonnet-5");
    expect(request.body.system).toContain("You maintain a project's living README in Markdown.");
    expect(request.body.tools ?? []).toEqual([]);
    expect(lastUserText(request)).toBe(
      [
        "Project: Website [WEB]",
        "Goal: Ship v2",
        "",
        "Existing document (update it):",
        "# Old doc",
        "",
        "Completed work:",
        "- WEB-1 “Hero” — by Ada\n  ",
        "",
        "In progress / planned:",
        "- WEB-2 “Footer” [backlog]",
        "",
        "Rewrite the full README now.",
      ].join("\n"),
    );
    expect(readme(kit)).toBe("# Website\n\nNew overview.");
    expect(Object.values(kit.employee("ada")!.monthlySpend)[0]).toBeCloseTo(0.0105, 10);
    expect(kit.chat("ada")).toEqual([]);
  });

  it.each([
    ["an empty reply", step.text("  \n")],
    ["a failed call", step.status(400)],
  ])("%s leaves the document as it was", async (_n, answer) => {
    kit = await makeWorkKit({ employees: [worker("ada")], projects: [project] });
    kit.fake.enqueue(answer);
    await expect(regenerateProjectReadme(kit.store, "p", "ada")).resolves.toBeUndefined();
    expect(readme(kit)).toBe("# Old doc");
    expect(kit.chat("ada")).toEqual([]);
  });

  it.each([
    ["the given provider and model", [worker("ada")], "ada", ["openai", "gpt-5.1"], "openai", "gpt-5.1"],
    ["the writer's medium tier when it routes", [worker("ada", { routingEnabled: true, mediumModel: "claude-mid" })], "ada", [null, null], "anthropic", "claude-mid"],
    ["the first active employee without a writer", [worker("zed", { status: "paused", modelID: "z" }), worker("ada", { modelID: "claude-haiku-4-5" })], null, [null, null], "anthropic", "claude-haiku-4-5"],
    ["the first active employee for an unknown writer", [worker("ada", { modelID: "claude-haiku-4-5" })], "gone", ["openai", null], "anthropic", "claude-haiku-4-5"],
  ] as const)("model: %s", async (_n, employees, writer, [p, m], provider, model) => {
    kit = await makeWorkKit({ employees: [...employees], projects: [project] });
    kit.fake.enqueue(step.text("# Doc"));
    await regenerateProjectReadme(kit.store, "p", writer, p, m);
    expect(kit.fake.requests[0].provider).toBe(provider);
    expect(kit.fake.requests[0].body.model).toBe(model);
  });

  it("does nothing without a project or an active employee", async () => {
    kit = await makeWorkKit({ employees: [worker("zed", { status: "terminated" })], projects: [project] });
    await regenerateProjectReadme(kit.store, "p");
    await regenerateProjectReadme(kit.store, "nope", "zed");
    expect(kit.fake.requests).toHaveLength(0);
  });

  it("of two overlapping refreshes the one that finishes last wins", async () => {
    kit = await makeWorkKit({ employees: [worker("ada")], projects: [project] });
    let answerFirst!: () => void;
    kit.fake.enqueue(step.text("# Slow", { holdUntil: new Promise<void>((r) => (answerFirst = r)) }), step.text("# Fast"));
    const first = regenerateProjectReadme(kit.store, "p", "ada");
    await kit.fake.waitForRequests(1);
    await regenerateProjectReadme(kit.store, "p", "ada");
    expect(readme(kit)).toBe("# Fast");
    answerFirst();
    await first;
    expect(readme(kit)).toBe("# Slow");
  });

  it("runs when a top-level project task is done", async () => {
    kit = await makeWorkKit({
      employees: [worker("ada")],
      projects: [project],
      tasks: [boardTask("t1", 1, { title: "Hero", status: "inProgress", projectID: "p", assigneeID: "ada" })],
    });
    kit.fake.enqueue(step.text("# Website after Hero"));
    kit.state().changeTaskStatus("t1", "done", "Ada");
    await until(() => readme(kit!) === "# Website after Hero");
    expect(lastUserText(kit.fake.requests[0])).toContain("Completed work:\n- WEB-1 “Hero” — by Ada\n");
  });
});
