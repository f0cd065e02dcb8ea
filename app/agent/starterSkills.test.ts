import { afterEach, describe, expect, it } from "vitest";
import { step } from "../../tests/fixtures/fakeProvider";
import { createStarterSkills } from "./starterSkills";
import { lastUserText, makeWorkKit, worker, type AgentKit } from "./testing/agentKit";

let kit: AgentKit | undefined;
afterEach(async () => {
  await kit?.close();
  kit = undefined;
});

const skill = (name: string, summary = `${name} summary`, content = `${name} body`) => ({
  name: "save_skill",
  args: { name, summary, content },
});

describe("createStarterSkills", () => {
  it("saves every named save_skill call of one reply and meters the call", async () => {
    kit = await makeWorkKit({
      employees: [worker("wes", { name: "Wes", title: "Writer", department: "Marketing", persona: "Witty and brief." })],
      skills: [{ id: "s0", employeeID: "wes", name: "Headlines", summary: "old", content: "old", uses: 3, createdAt: "2026-01-01T00:00:00.000Z" }],
    });
    kit.fake.enqueue(
      step.toolCalls(
        [
          skill("Outline first"),
          skill("headlines", "new summary", "new body"),
          { name: "save_skill", args: { summary: "no name", content: "x" } },
          skill("Edit pass"),
          { name: "save_skill", args: { name: "Checklist", summary: 7, content: ["a", "b"] } },
        ],
        { usage: { input: 1000, output: 500 } },
      ),
    );
    await createStarterSkills(kit.store, "wes");

    const [request] = kit.fake.requests;
    expect(kit.fake.requests).toHaveLength(1);
    expect(request.body.system).toContain("create exactly 3 concise, genuinely useful reusable skills");
    expect(lastUserText(request)).toBe(
      "New employee: Wes, Writer in Marketing. Persona: Witty and brief.\nCreate 3 starter skills for this role.",
    );
    expect(request.body.tools).toEqual([
      {
        name: "save_skill",
        description: "Save one reusable starter skill.",
        input_schema: {
          type: "object",
          properties: { name: { type: "string" }, summary: { type: "string" }, content: { type: "string" } },
          required: ["name", "summary", "content"],
        },
      },
    ]);
    const skills = kit.data().skills.map((s) => [s.name, s.summary, s.content, s.uses]);
    expect(skills).toEqual([
      ["Headlines", "new summary", "new body", 3],
      ["Outline first", "Outline first summary", "Outline first body", 0],
      ["Edit pass", "Edit pass summary", "Edit pass body", 0],
      ["Checklist", "7", '["a","b"]', 0],
    ]);
    expect(Object.values(kit.employee("wes")!.monthlySpend)[0]).toBeCloseTo(0.0105, 10);
    expect(kit.chat("wes")).toEqual([]);
  });

  it("a persona-less hire has no persona part", async () => {
    kit = await makeWorkKit({ employees: [worker("wes", { name: "Wes", title: "Writer", department: "Marketing" })] });
    kit.fake.enqueue(step.text("no tools"));
    await createStarterSkills(kit.store, "wes");
    expect(lastUserText(kit.fake.requests[0])).toBe("New employee: Wes, Writer in Marketing.\nCreate 3 starter skills for this role.");
    expect(kit.data().skills).toEqual([]);
  });

  it("makes no call with learning off or for an unknown employee", async () => {
    kit = await makeWorkKit({ employees: [worker("wes", { learningEnabled: false })] });
    await createStarterSkills(kit.store, "wes");
    await createStarterSkills(kit.store, "nobody");
    expect(kit.fake.requests).toHaveLength(0);
  });

  it("swallows every failure", async () => {
    kit = await makeWorkKit({ employees: [worker("wes"), worker("oli", { provider: "openai", modelID: "gpt-5" })] });
    kit.state().updateSettings({ openaiKey: "" });
    kit.fake.enqueue(step.status(401));
    await expect(createStarterSkills(kit.store, "wes")).resolves.toBeUndefined();
    await expect(createStarterSkills(kit.store, "oli")).resolves.toBeUndefined(); // missing key: no request at all
    expect(kit.fake.requests).toHaveLength(1);
    expect(kit.data().skills).toEqual([]);
    expect(kit.chat("wes")).toEqual([]);
    expect(kit.chat("oli")).toEqual([]);
  });

  it("saves nothing for an employee let go while the call ran", async () => {
    kit = await makeWorkKit({ employees: [worker("wes")] });
    kit.fake.enqueue(
      step.respond(() => {
        kit!.state().removeEmployee("wes");
        return step.toolCalls([skill("A")]);
      }),
    );
    await createStarterSkills(kit.store, "wes");
    expect(kit.data().skills).toEqual([]);
  });
});
