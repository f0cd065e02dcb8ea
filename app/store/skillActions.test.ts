import type { SkillRecord } from "./model";
import { IMPORT_NO_EMPLOYEES, IMPORT_NO_TARGETS, IMPORT_UNREADABLE, MAX_MEMORY_NOTES } from "./skillActions";
import { makeWorkflowKit, staff, type WorkflowKit } from "./testing/storeKit";

const kits: WorkflowKit[] = [];
async function company(...ids: string[]) {
  const kit = await makeWorkflowKit({ employees: ids.map((id) => staff(id)) });
  kits.push(kit);
  return kit;
}
afterEach(async () => {
  for (const kit of kits.splice(0)) await kit.close();
});

const skillsOf = (kit: WorkflowKit, employeeId?: string) =>
  kit.data().skills.filter((s) => employeeId === undefined || s.employeeID === employeeId).map((s) => [s.name, s.summary, s.content, s.uses]);

describe("upsertSkill and markSkillUsed", () => {
  it("names match ignoring case: the first name stays, the answer uses the name given", async () => {
    const kit = await company("ann", "bo");
    expect(kit.state().upsertSkill("ann", "deploy", "old", "v1")).toBe("Saved new skill “deploy”.");
    kit.state().markSkillUsed("ann", "DEPLOY");
    expect(kit.state().upsertSkill("ann", "Deploy", "new", "v2")).toBe("Updated skill “Deploy”.");
    expect(kit.state().upsertSkill("bo", "Deploy", "his", "v1")).toBe("Saved new skill “Deploy”.");
    expect(skillsOf(kit)).toEqual([
      ["deploy", "new", "v2", 1],
      ["Deploy", "his", "v1", 0],
    ]);
    const before = kit.data();
    kit.state().markSkillUsed("ann", "nothing by that name");
    expect(kit.data()).toBe(before);
  });
});

describe("memory notes", () => {
  it("keeps the last 60", async () => {
    const kit = await company("ann");
    for (let i = 1; i <= MAX_MEMORY_NOTES + 1; i++) kit.state().addMemory("ann", `note ${i}`);
    const notes = kit.employee("ann")!.memoryNotes;
    expect(notes).toHaveLength(60);
    expect([notes[0], notes[59]]).toEqual(["note 2", "note 61"]);
  });
});

describe("exportSkills and importSkills", () => {
  async function exporter() {
    const kit = await company("ann", "bo", "cy");
    kit.state().upsertSkill("ann", "Deploy", "Ship it", "# Deploy\n1. build\n2. ship “quoted” ✓");
    kit.state().upsertSkill("bo", "Review", "Check work", "Look closely.");
    kit.state().upsertSkill("cy", "Draft", "Write first", "Start rough.");
    return kit;
  }

  it("export → import into another company keeps names, summaries and contents, by owner name", async () => {
    const from = await exporter();
    const text = from.state().exportSkills([]);
    expect(JSON.parse(text)).toEqual({
      version: 1,
      skills: [
        { name: "Deploy", summary: "Ship it", content: "# Deploy\n1. build\n2. ship “quoted” ✓", employeeName: "Ann" },
        { name: "Review", summary: "Check work", content: "Look closely.", employeeName: "Bo" },
        { name: "Draft", summary: "Write first", content: "Start rough.", employeeName: "Cy" },
      ],
    });
    expect(text).toContain('\n  "skills": [');

    const to = await company("zed", "bo", "ann");
    expect(to.state().importSkills(text)).toBe("Imported 3 skills. 1 had no matching employee and went to Zed.");
    expect(skillsOf(to, "ann")).toEqual([["Deploy", "Ship it", "# Deploy\n1. build\n2. ship “quoted” ✓", 0]]);
    expect(skillsOf(to, "bo")).toEqual([["Review", "Check work", "Look closely.", 0]]);
    expect(skillsOf(to, "zed")).toEqual([["Draft", "Write first", "Start rough.", 0]]);
  });

  it("exports the chosen skills in stored order; a removed owner gives an empty name", async () => {
    const from = await exporter();
    const [deploy, , draft] = from.data().skills;
    from.state().removeEmployee("cy");
    const exported = JSON.parse(from.state().exportSkills([draft.id, deploy.id])).skills;
    expect(exported.map((s: { name: string; employeeName: string }) => [s.name, s.employeeName])).toEqual([
      ["Deploy", "Ann"],
      ["Draft", ""],
    ]);
  });

  it("to selected employees: every skill to each of them; an existing skill keeps its uses", async () => {
    const text = (await exporter()).state().exportSkills([]);
    const to = await company("ann", "bo", "cy");
    to.state().upsertSkill("bo", "deploy", "old", "old");
    to.state().markSkillUsed("bo", "deploy");
    expect(to.state().importSkills(text, ["bo", "cy", "unknown"])).toBe("Imported 3 skills to 2 employees.");
    expect(skillsOf(to, "bo")).toEqual([
      ["deploy", "Ship it", "# Deploy\n1. build\n2. ship “quoted” ✓", 1],
      ["Review", "Check work", "Look closely.", 0],
      ["Draft", "Write first", "Start rough.", 0],
    ]);
    expect(skillsOf(to, "cy")).toHaveLength(3);
    expect(skillsOf(to, "ann")).toEqual([]);
    const one = JSON.stringify({ version: 1, skills: [{ name: "Solo", summary: null, employeeName: "Ann" }] });
    expect(to.state().importSkills(one, ["ann"])).toBe("Imported 1 skill to Ann.");
    expect(skillsOf(to, "ann")).toEqual([["Solo", "", "", 0]]);
  });

  it.each<[string, string, string[] | undefined, string]>([
    ["not JSON", "{skills:", undefined, IMPORT_UNREADABLE],
    ["an empty list", '{"version":1,"skills":[]}', undefined, IMPORT_UNREADABLE],
    ["skills not a list", '{"skills":{"name":"x"}}', undefined, IMPORT_UNREADABLE],
    ["a bare list", '[{"name":"x"}]', undefined, IMPORT_UNREADABLE],
    ["no such targets", '{"skills":[{"name":"x"}]}', ["nobody"], IMPORT_NO_TARGETS],
  ])("refuses %s and changes nothing", async (_name, text, targets, answer) => {
    const kit = await company("ann");
    const before = kit.data();
    expect(kit.state().importSkills(text, targets)).toBe(answer);
    expect(kit.data()).toBe(before);
  });

  it("without employees: asks for one first", async () => {
    const kit = await company();
    expect(kit.state().importSkills('{"skills":[{"name":"x"}]}')).toBe(IMPORT_NO_EMPLOYEES);
  });

  it.each([
    ["an entry without a text name", [{ name: "Good", content: "ok" }, { name: 7 }], /Skill 2 of 2 .* has no name/],
    ["an entry that is no object", [{ name: "Good" }, null], /Skill 2 of 2 .* isn't a skill/],
    ["content that is no text", [{ name: "Good" }, { name: "Bad", content: { x: 1 } }], /\(“Bad”\) has content that isn't text/],
  ])("a file with %s is refused whole, before the good entries are imported", async (_name, skills, message) => {
    const kit = await company("ann");
    const before = kit.data();
    expect(() => kit.state().importSkills(JSON.stringify({ version: 1, skills }))).toThrow(message);
    expect(kit.data()).toBe(before);
    expect(kit.data().skills as SkillRecord[]).toEqual([]);
  });
});
