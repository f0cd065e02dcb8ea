import {
  defaultSettings,
  emptyCompanyData,
  findTask,
  mentionedEmployees,
  mentionsHuman,
  monthKeyOf,
  newID,
  newSchedule,
  newTask,
  pad2,
  parseServiceCredentials,
  projectCodeFromName,
  readmeTemplate,
  taskKeyOf,
  type EmployeeRecord,
  type ProjectRecord,
  type TaskRecord,
} from "./model";

function task(number: number, title: string, projectID: string | null = null): TaskRecord {
  return { ...newTask(title), number, projectID };
}
const web: ProjectRecord = { id: "p-web", name: "Web", goal: "", code: "WEB", paused: false, readme: "", createdAt: "" };

function person(name: string): EmployeeRecord {
  return { id: `id-${name}`, name } as EmployeeRecord;
}

describe("findTask", () => {
  const tasks = [task(3, "Write copy"), task(12, "Launch page", "p-web"), task(7, "Orphan", "p-gone"), task(20, "3D model"), task(21, "Make a 3D model better")];
  const projects = [web];

  it.each([
    ["#12", 12],
    ["web-12", 12],
    ["ORMEX-12", 12],
    [" 12 ", 12],
    ["WEB-12", 12],
    ["ORMEX-7", 7],
    ["3D model", 3],
    ["launch PAGE", 12],
    ["page", 12],
    ["12abc", 12],
    ["", undefined],
    ["#", undefined],
    ["   ", undefined],
    ["99", undefined],
    ["nothing like it", undefined],
  ])("%j names task %s", (ref, number) => {
    expect(findTask(ref, tasks, projects)?.number).toBe(number);
  });

  it("takes the exact title before a partial one, the earliest task first", () => {
    const list = [task(1, "3D model v2"), task(2, "3d model"), task(5, "3D Model")];
    // "3D model" starts with 3: number 3 does not exist, so titles decide.
    expect(findTask("3D model", list, [])?.number).toBe(2);
    expect(findTask("model v", list, [])?.number).toBe(1);
  });

  it("finds a key with a '#' by title comparison when no number matches", () => {
    const list = [task(4, "#hash title")];
    expect(findTask("#hash title", list, [])?.number).toBe(4);
  });
});

describe("taskKeyOf", () => {
  it.each([
    [task(12, "a", "p-web"), "WEB-12"],
    [task(7, "a", "p-gone"), "ORMEX-7"],
    [task(1, "a"), "ORMEX-1"],
  ])("key of %#", (t, key) => expect(taskKeyOf(t, [web])).toBe(key));
});

describe("mentions", () => {
  const staff = [person("Ann"), person("Anna"), person("Bo"), person("Ann Lee"), person("Zoë"), person("C++")];
  const names = (text: string) => mentionedEmployees(text, staff).map((e) => e.name);

  it.each([
    ["ping @anna and @Bo", ["Anna", "Bo"]],
    ["@Ann", ["Ann"]],
    ["@Ann.", ["Ann"]],
    ["@Ann_", ["Ann"]],
    ["@Anna", ["Anna"]],
    ["@Ann_Lee please", ["Ann", "Ann Lee"]],
    ["@ann lee", ["Ann", "Ann Lee"]],
    ["no mention of Ann", []],
    ["mail@Bob", []],
    ["x@bo", ["Bo"]],
    ["@Bo2", []],
    ["@ZOË!", ["Zoë"]],
    ["@Zoëx", []],
    ["@c++ fix", ["C++"]],
    ["@Bo @Bo @bo", ["Bo"]],
  ])("%j mentions %j", (text, expected) => expect(names(text)).toEqual(expected));

  it("lists the employees in staff order", () => {
    expect(names("@Bo then @Ann")).toEqual(["Ann", "Bo"]);
  });

  it.each([
    ["thanks @Boss!", true],
    ["@BOSS", true],
    ["@You,", true],
    ["hi @ormex", true],
    ["email me @bossy", false],
    ["@you_2", false],
    ["@yo", false],
    ["boss", false],
  ])("mentionsHuman(%j) is %s", (text, expected) => expect(mentionsHuman(text)).toBe(expected));
});

describe("parseServiceCredentials", () => {
  it.each([
    ['API_KEY = "a b"', { API_KEY: "a b" }],
    ["X='y", { X: "'y" }],
    ["X='y'", { X: "y" }],
    ['Q="', { Q: '"' }],
    ["=v\n# note\nnovalue", {}],
    ["A=1\nA=2", { A: "2" }],
    ["A=1\r\nB = two = three \r\n", { A: "1", B: "two = three" }],
    ["  # A=1\n\n C=3", { C: "3" }],
  ])("%j", (text, expected) => expect(parseServiceCredentials(text)).toEqual(expected));
});

describe("project helpers", () => {
  it.each([
    ["web app", "WEB"],
    ["a1", "A1"],
    ["!!!", "PRJ"],
    ["Ünïcode thing", "NCO"],
    ["", "PRJ"],
  ])("projectCodeFromName(%j) = %s", (name, code) => expect(projectCodeFromName(name)).toBe(code));

  it("writes the document template line by line", () => {
    const text = readmeTemplate("Site", "", "WEB");
    const lines = text.split("\n");
    expect(text.endsWith("## Open Items / Next Steps\n")).toBe(true);
    expect(lines).toHaveLength(27);
    expect(lines[0]).toBe("# Site");
    expect(lines[2]).toBe("_One-paragraph overview of what this project is and why it exists._");
    expect(lines[4]).toBe("> Living document for the **WEB** project. The team keeps this current as work");
    expect(lines[19]).toBe("- **Decision:** … — **Why:** …");
    expect(readmeTemplate("Site", "Ship it.", "WEB").split("\n")[2]).toBe("Ship it.");
  });
});

describe("month keys in local time", () => {
  const zone = process.env.TZ;
  afterEach(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });

  it.each([
    // 00:30 local on 1 March where UTC is still in February
    ["Europe/Berlin", new Date("2026-02-28T23:30:00Z"), "2026-03"],
    // 23:30 local on the last day of a month where UTC is already in the next one
    ["America/New_York", new Date("2026-04-01T03:30:00Z"), "2026-03"],
    ["Asia/Tokyo", new Date("2025-12-31T15:30:00Z"), "2026-01"],
    ["UTC", new Date("2026-07-15T12:00:00Z"), "2026-07"],
  ])("%s", (tz, date, key) => {
    process.env.TZ = tz;
    expect(monthKeyOf(date)).toBe(key);
  });
});

describe("factories", () => {
  it("makes version-4 UUIDs", () => {
    const ids = new Set(Array.from({ length: 50 }, newID));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it("has the 24 settings with their defaults", () => {
    const s = defaultSettings();
    expect(Object.keys(s)).toHaveLength(24);
    expect(s).toMatchObject({ anthropicAuthMode: "apikey", ollamaBaseURL: "http://localhost:11434", theme: "system", companyName: "My Company", maxAgentIterations: 12, reviewMode: "off", reviewerID: null, maxReviewRounds: 2 });
    expect(Object.keys(emptyCompanyData()).sort()).toEqual(["activity", "connectors", "conversations", "employees", "projects", "schedules", "settings", "skills", "tasks"]);
  });

  it("makes tasks and schedules with their defaults", () => {
    const now = new Date("2026-03-01T09:30:00.000Z");
    const t = newTask("T", undefined, now);
    expect(t).toMatchObject({ number: 0, details: "", status: "backlog", priority: "medium", assigneeID: null, projectID: null, parentTaskID: null, comments: [], history: [], attachments: [], createdAt: "2026-03-01T09:30:00.000Z", updatedAt: "2026-03-01T09:30:00.000Z" });
    const s = newSchedule("", now);
    expect(s).toMatchObject({ kind: "weekly", hour: 9, minute: 0, weekday: 2, dayOfMonth: 1, everyHours: 4, enabled: true, lastRunAt: null, nextRunAt: null, runAt: "2026-03-01T10:30:00.000Z" });
    expect(pad2(7)).toBe("07");
    expect(pad2(123)).toBe("123");
  });
});
