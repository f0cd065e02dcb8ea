// @vitest-environment jsdom
import { readFile, writeFile } from "node:fs/promises";

import { fireEvent, screen, waitFor } from "@testing-library/react";

import { employee } from "../../store/testing/storeKit";
import { useWindowStore } from "../shell";
import { monthKeyOf, type SkillRecord } from "../../store/model";
import { EmployeeDetail } from "./EmployeeDetail";
import { inStore, settle, teamKit, type TeamKit } from "../testing/screenKit";

// Late on the last evening of a month, local time: already the next month in UTC wherever the clock is behind it.
const NOW = new Date(2026, 2, 31, 23, 30);
const MONTH = monthKeyOf(NOW);

let t: TeamKit;
afterEach(async () => {
  await t?.dispose();
});

const skill = (id: string, employeeID: string, name: string, uses = 0): SkillRecord => ({
  id,
  employeeID,
  name,
  summary: `${name} in short`,
  content: `Steps of ${name}`,
  uses,
  createdAt: "2026-03-01T00:00:00.000Z",
});

/** Shows the current record of the employee, as the Employees page does. */
function Detail({ id }: { id: string }) {
  const e = useWindowStore((s) => s.data.employees.find((x) => x.id === id));
  return e ? <EmployeeDetail employee={e} onEdit={() => undefined} /> : null;
}

const tab = (name: RegExp | string) => fireEvent.click(screen.getByRole("tab", { name }));
const rows = () =>
  Object.fromEntries(
    [...document.querySelectorAll("[data-tab=profile] .section")].flatMap((s) =>
      [...s.querySelectorAll(":scope > div")]
        .filter((r) => r.children.length === 2)
        .map((r) => [r.children[0].textContent, r.children[1].textContent]),
    ),
  );

describe("EmployeeDetail profile", () => {
  it("shows identity, brain with tier fallbacks, budget of the local month and the last 30 memory notes", async () => {
    const ada = employee("Ada", {
      title: "Analyst",
      managerID: "emp-gone",
      status: "paused",
      routingEnabled: true,
      mediumProvider: "openai",
      backupEnabled: true,
      monthlyBudget: 20,
      monthlySpend: { [MONTH]: 12.5, "2026-04": 99 },
      monthlyTokens: { [MONTH]: 1234567 },
      memoryNotes: Array.from({ length: 45 }, (_, i) => `note ${i + 1}`),
      persona: "  ",
    });
    t = await teamKit({ employees: [ada] }, { now: () => NOW });
    t.show(<Detail id={ada.id} />);
    tab("Profile");
    expect(rows()).toMatchObject({
      "Reports to": "You (Ormex)",
      Status: "Paused",
      "Main model": "Claude · claude-sonnet-5",
      "Medium tier": "openai · gpt-5",
      "Easy tier": "anthropic · claude-haiku-4-5",
      Budget: "$12.50 / $20.00",
      "Tokens this month": (1234567).toLocaleString(),
      "Workspace files": "Allowed",
      Terminal: "Off",
      "Learning loop": "On",
    });
    expect(rows()).not.toHaveProperty("Backup");
    expect(screen.queryByText("Persona")).toBeNull();
    expect(screen.getByText("Long-term memory (45)")).toBeTruthy();
    const notes = [...document.querySelectorAll("[data-memory] .muted")].map((n) => n.textContent);
    expect(notes).toHaveLength(30);
    expect([notes[0], notes[29]]).toEqual(["• note 16", "• note 45"]);
  });

  it("names the manager, shows only the main model with routing off, and the month's spend as unlimited without a budget", async () => {
    const zed = employee("Zed");
    const ada = employee("Ada", { managerID: zed.id, backupEnabled: true, backupProvider: "gemini", monthlySpend: {} });
    t = await teamKit({ employees: [zed, ada] }, { now: () => NOW });
    t.show(<Detail id={ada.id} />);
    tab("Profile");
    expect(rows()).toMatchObject({ "Reports to": "Zed", Budget: "$0.00 (unlimited)", "Tokens this month": "0", Backup: "gemini · gemini-2.5-pro" });
    expect(rows()).not.toHaveProperty("Medium tier");
  });

  it("pauses and resumes through the store, a terminated employee too", async () => {
    const ada = employee("Ada", { status: "terminated" });
    t = await teamKit({ employees: [ada] });
    t.show(<Detail id={ada.id} />);
    tab("Profile");
    fireEvent.click(screen.getByRole("button", { name: "Resume" }));
    expect(t.data().employees[0]).toEqual({ ...ada, status: "active" });
    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    expect(t.data().employees[0].status).toBe("paused");
    expect(screen.getByRole("button", { name: "Resume" })).toBeTruthy();
  });

  it("keeps the tab when another employee is shown and closes the chat when leaving the Chat tab", async () => {
    const ada = employee("Ada");
    const bob = employee("Bob");
    t = await teamKit({ employees: [ada, bob], skills: [skill("s1", bob.id, "Triage")] });
    const view = t.show(<Detail id={ada.id} />);
    expect(t.store.getState().currentChat).toBe(ada.id);
    tab("Profile");
    expect(t.store.getState().currentChat).toBeNull();
    view.rerender(<Detail id={bob.id} />);
    expect(screen.getByRole("tab", { name: "Profile" }).getAttribute("aria-selected")).toBe("true");
    expect(screen.getByRole("tab", { name: "Skills (1)" })).toBeTruthy();
  });

  it("moves between its tabs with the arrow keys, Home and End, one tab stop in the row, the panel named by its tab", async () => {
    const ada = employee("Ada");
    t = await teamKit({ employees: [ada] });
    t.show(<Detail id={ada.id} />);
    const selected = () => screen.getByRole("tab", { selected: true });
    for (const [key, expected] of [
      ["ArrowRight", "Profile"],
      ["ArrowRight", "Skills"],
      ["ArrowRight", "Chat"],
      ["ArrowLeft", "Skills"],
      ["Home", "Chat"],
      ["End", "Skills"],
    ] as const) {
      fireEvent.keyDown(selected(), { key });
      expect([selected().textContent, document.activeElement]).toEqual([expected, selected()]);
      expect(screen.getAllByRole("tab").map((el) => el.tabIndex)).toEqual(["Chat", "Profile", "Skills"].map((n) => (n === expected ? 0 : -1)));
      expect(screen.getByRole("tabpanel", { name: expected })).toBeTruthy();
    }
    expect(document.querySelector("[data-tab=skills]")).not.toBeNull();
  });
});

describe("EmployeeDetail skills", () => {
  const ada = employee("Ada Lovelace");
  const bob = employee("Bob");
  const skills = [skill("s1", ada.id, "Research", 3), skill("s2", bob.id, "Other"), skill("s3", ada.id, "Summaries")];

  beforeEach(async () => {
    t = await teamKit({ employees: [ada, bob], skills });
  });

  it("exports this employee's skills to the picked file under a name made from the whole name", async () => {
    t.show(<Detail id={ada.id} />);
    tab("Skills (2)");
    const target = t.path("out.ormexskills.json");

    t.answer(null);
    fireEvent.click(screen.getByRole("button", { name: "Export skills" }));
    await settle();
    expect(t.dialogs("save")).toEqual(["ada-lovelace-skills.ormexskills.json"]);
    expect(screen.queryByRole("status")).toBeNull();

    t.answer(target);
    fireEvent.click(screen.getByRole("button", { name: "Export skills" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Exported 2 skills from Ada Lovelace."));
    const file = JSON.parse(await readFile(target, "utf8"));
    expect(file.skills.map((s: { name: string; employeeName: string }) => `${s.name}/${s.employeeName}`)).toEqual(["Research/Ada Lovelace", "Summaries/Ada Lovelace"]);

    t.answer(t.path("missing-folder/out.json"));
    fireEvent.click(screen.getByRole("button", { name: "Export skills" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toMatch(/^Export failed: ./));
  });

  it("imports a file into this employee only, updating a skill of the same name in other letter case", async () => {
    t.show(<Detail id={ada.id} />);
    tab("Skills (2)");
    const file = t.path("in.ormexskills.json");
    await writeFile(
      file,
      JSON.stringify({
        version: 1,
        skills: [
          { name: "RESEARCH", summary: "new", content: "new steps", employeeName: "Someone" },
          { name: "Drafting", summary: "d", content: "c", employeeName: "Bob" },
          { name: "Editing", summary: "e", content: "c", employeeName: "" },
        ],
      }),
    );
    t.answer(file);
    fireEvent.click(screen.getByRole("button", { name: "Import to Ada Lovelace…" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Imported 3 skills to Ada Lovelace."));
    const mine = t.data().skills.filter((s) => s.employeeID === ada.id);
    expect(mine.map((s) => `${s.name}:${s.summary}:${s.uses}`)).toEqual(["Research:new:3", "Summaries:Summaries in short:0", "Drafting:d:0", "Editing:e:0"]);
    expect(t.data().skills.filter((s) => s.employeeID === bob.id)).toHaveLength(1);
    expect(screen.getByRole("tab", { name: "Skills (4)" })).toBeTruthy();
  });

  it.each([
    ["not a skills file", '{"version":1,"skills":[]}', "Couldn't read that file — it isn't a valid Ormex skills export."],
    ["a file the store refuses", '{"skills":[{"summary":"no name"}]}', "Skill 1 of 1 in that file has no name. Nothing was imported."],
  ])("shows why %s changes nothing", async (_, text, status) => {
    t.show(<Detail id={ada.id} />);
    tab("Skills (2)");
    const file = t.path("bad.json");
    await writeFile(file, text);
    t.answer(file);
    fireEvent.click(screen.getByRole("button", { name: "Import to Ada Lovelace…" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe(status));
    expect(t.data().skills).toEqual(skills);
  });

  it("reports a file that cannot be read, and a cancelled dialog changes nothing", async () => {
    t.show(<Detail id={ada.id} />);
    tab("Skills (2)");
    t.answer(null);
    fireEvent.click(screen.getByRole("button", { name: "Import to Ada Lovelace…" }));
    await settle();
    expect(screen.queryByRole("status")).toBeNull();
    t.answer(t.path("nowhere.json"));
    fireEvent.click(screen.getByRole("button", { name: "Import to Ada Lovelace…" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toMatch(/^Import failed: ./));
  });

  it("tells an employee without skills how they come, with export disabled", async () => {
    const cy = employee("Cy");
    inStore(() => t.store.getState().addEmployee(cy));
    t.show(<Detail id={cy.id} />);
    tab("Skills");
    expect(screen.getByText("0 skills")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Export skills" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText(/^No skills yet — they appear as Cy completes/)).toBeTruthy();
  });
});
