// @vitest-environment jsdom
// A company file with something other than text where text belongs (written
// raw: {"toString":0} parses into a record whose own text form throws) loads
// mended, the owner is told, and every screen that shows the field renders.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";

import { installPlatform } from "../platform";
import { emptyCompanyData, type CompanyData, type SkillRecord } from "../store/model";
import { COMPANY, dataFileHelpers, dataPath, kitPerTest, type Kit } from "../store/testing/storeKit";
import { ActivityPage } from "./activity/ActivityPage";
import { DashboardPage } from "./dashboard/DashboardPage";
import { EmployeesPage } from "./employees/EmployeesPage";
import { InboxPage } from "./inbox/InboxPage";
import { ProjectsPage } from "./projects/ProjectsPage";
import { SearchPage } from "./search/SearchPage";
import { SkillLibraryPage } from "./skills/SkillLibraryPage";
import { TaskBoardPage } from "./tasks/TaskBoardPage";
import { TestWindow, comment, employee, project, statusChange, task } from "./testing/screenKit";

let kit: Kit;
kitPerTest((k) => (kit = k));
afterEach(cleanup);
const { put, registryOf, startedWindow } = dataFileHelpers(() => kit);

const noop = () => undefined;
const ODD = { toString: 0 };

function company(): CompanyData {
  const ann = employee("Ann", { id: "e1", memoryNotes: ["likes tea"] });
  const web = project("Web", { goal: "Ship it", readme: "# Web" });
  const skill: SkillRecord = { id: "k1", employeeID: ann.id, name: "Deploy", summary: "Ships", content: "Steps", uses: 1, createdAt: "2026-01-01T00:00:00.000Z" };
  const t = task("Fix the site", {
    number: 1,
    details: "It is down",
    assigneeID: ann.id,
    projectID: web.id,
    status: "review",
    comments: [comment("You", "Any news?")],
    history: [statusChange("inProgress", "review")],
    attachments: [{ id: "a1", name: "notes.txt", path: "out/notes.txt", addedBy: "Ann", isOutput: true, date: "2026-01-02T00:00:00.000Z" }],
  });
  return {
    ...emptyCompanyData(),
    employees: [ann],
    projects: [web],
    skills: [skill],
    tasks: [t],
    conversations: { e1: [{ id: "m1", role: "assistant", text: "Done", date: "2026-01-02T00:00:00.000Z" }] },
    activity: [{ id: "l1", kind: "task", employeeID: ann.id, text: "Ann finished Fix the site", date: "2026-01-02T00:00:00.000Z" }],
  };
}

type Stored = any;
/** Each screen as the owner reaches it, with the panels and tabs that show the fields opened. */
const screens: Array<[string, () => ReactElement, () => void]> = [
  ["the task board and the task's detail", () => <TaskBoardPage openEmployee={noop} />, noop],
  ["the projects and the project's documentation", () => <ProjectsPage openTasks={noop} />, () => fireEvent.click(screen.getByText("Documentation"))],
  ["the skill library", () => <SkillLibraryPage />, noop],
  ["the employee's chat, profile and skills", () => <EmployeesPage />, () => ["Profile", /^Skills/].forEach((name) => fireEvent.click(screen.getByRole("tab", { name })))],
  ["the activity", () => <ActivityPage />, noop],
  ["the dashboard", () => <DashboardPage openEmployee={noop} />, noop],
  ["the inbox", () => <InboxPage openTask={noop} openEmployee={noop} />, noop],
  ["the search", () => <SearchPage openTask={noop} openEmployee={noop} />, () => fireEvent.change(screen.getByRole("textbox", { name: "Search" }), { target: { value: "e" } })],
];

it.each<[string, (d: Stored) => void, string]>([
  ["task title", (d) => (d.tasks[0].title = ODD), "task 1 title"],
  ["task details", (d) => (d.tasks[0].details = ODD), "task 1 details"],
  ["task status", (d) => (d.tasks[0].status = ODD), "task 1 status"],
  ["task priority", (d) => (d.tasks[0].priority = ODD), "task 1 priority"],
  ["task date", (d) => (d.tasks[0].updatedAt = ODD), "task 1 updatedAt"],
  ["comment text", (d) => (d.tasks[0].comments[0].text = ODD), "task 1 comment 1 text"],
  ["comment author", (d) => (d.tasks[0].comments[0].author = ODD), "task 1 comment 1 author"],
  ["comment date", (d) => (d.tasks[0].comments[0].date = ODD), "task 1 comment 1 date"],
  ["history line", (d) => (d.tasks[0].history[0].change = ODD), "task 1 history line 1 change"],
  ["history author", (d) => (d.tasks[0].history[0].author = ODD), "task 1 history line 1 author"],
  ["attachment name", (d) => (d.tasks[0].attachments[0].name = ODD), "task 1 attachment 1 name"],
  ["project name", (d) => (d.projects[0].name = ODD), "project WEB name"],
  ["project goal", (d) => (d.projects[0].goal = ODD), "project Web goal"],
  ["project code", (d) => (d.projects[0].code = ODD), "project Web code"],
  ["project documentation", (d) => (d.projects[0].readme = ODD), "project Web readme"],
  ["skill name", (d) => (d.skills[0].name = ODD), "skill k1 name"],
  ["skill summary", (d) => (d.skills[0].summary = ODD), "skill Deploy summary"],
  ["skill content", (d) => (d.skills[0].content = ODD), "skill Deploy content"],
  ["chat message", (d) => (d.conversations.e1[0].text = ODD), "chat with Ann message 1 text"],
  ["memory note", (d) => (d.employees[0].memoryNotes[0] = ODD), "employee Ann memory note 1"],
  ["employee title", (d) => (d.employees[0].title = ODD), "employee Ann title"],
  ["activity line", (d) => (d.activity[0].text = ODD), "activity line 1 text"],
  ["activity date", (d) => (d.activity[0].date = ODD), "activity line 1 date"],
  // Not only records: any value that is not text.
  ["task title as a number", (d) => (d.tasks[0].title = 42), "task 1 title"],
  ["comment text as a list", (d) => (d.tasks[0].comments[0].text = ["a"]), "task 1 comment 1 text"],
  ["chat message as a flag", (d) => (d.conversations.e1[0].text = true), "chat with Ann message 1 text"],
])("a %s that is not text: mended, the owner told, every screen shows", async (_field, spoil, told) => {
  const stored: Stored = company();
  spoil(stored);
  await registryOf(COMPANY);
  await put(dataPath(), JSON.stringify(stored));
  const store = await startedWindow();
  installPlatform(kit.platform);
  expect(store.getState().ready).toBe(true);
  const data = store.getState().data;
  store.getState().setSelectedTask(data.tasks[0].id);
  store.getState().setSelectedEmployee("e1");
  for (const [name, view, open] of screens) {
    expect(() => {
      render(<TestWindow store={store}>{view()}</TestWindow>);
      open();
    }, name).not.toThrow();
    cleanup();
  }
  const messages = kit.host.dialogCalls.filter((c) => c.kind === "message").map((c) => ("text" in c ? c.text : ""));
  expect(messages).toEqual([expect.stringContaining(`had damaged parts (${told})`)]);
  // The records themselves stay.
  expect([data.tasks.length, data.projects.length, data.skills.length, data.activity.length, data.conversations.e1?.length]).toEqual([1, 1, 1, 1, 1]);
});
