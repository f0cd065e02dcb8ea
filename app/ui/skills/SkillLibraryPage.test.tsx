// @vitest-environment jsdom
import { readFile, writeFile } from "node:fs/promises";

import { fireEvent, screen, waitFor, within } from "@testing-library/react";

import { employee } from "../../store/testing/storeKit";
import type { SkillRecord } from "../../store/model";
import { SkillLibraryPage } from "./SkillLibraryPage";
import { settle, teamKit, type TeamKit } from "../testing/screenKit";

let t: TeamKit;
afterEach(async () => {
  await t?.dispose();
});

const skill = (id: string, employeeID: string, name: string): SkillRecord => ({
  id,
  employeeID,
  name,
  summary: `${name} in short`,
  content: `Steps of ${name}`,
  uses: 2,
  createdAt: "2026-03-01T00:00:00.000Z",
});

const ada = employee("Ada");
const bob = employee("Bob");
const cy = employee("Cy");
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const exported = async (path: string) => JSON.parse(await readFile(path, "utf8")).skills.map((s: { name: string }) => s.name);

describe("SkillLibraryPage", () => {
  it("shows the empty state with both exports disabled", async () => {
    t = await teamKit({ employees: [ada] });
    t.show(<SkillLibraryPage />);
    expect(screen.getByText("The company hasn't learned anything yet")).toBeTruthy();
    expect(screen.getByText("0 skills")).toBeTruthy();
    expect([button("Export all").disabled, button("Select…").disabled, button("Import…").disabled]).toEqual([true, true, false]);
  });

  it("groups skills by owner; a removed owner's skills are counted and exported but not listed", async () => {
    t = await teamKit({ employees: [ada, bob, cy], skills: [skill("s1", bob.id, "Triage"), skill("s2", "emp-gone", "Orphan"), skill("s3", ada.id, "Research")] });
    t.show(<SkillLibraryPage />);
    expect(screen.getByText("3 skills")).toBeTruthy();
    expect([...document.querySelectorAll("[data-skill-owner]")].map((p) => p.getAttribute("data-skill-owner"))).toEqual([ada.id, bob.id]);
    expect(screen.queryByText("Orphan")).toBeNull();

    const target = t.path("all.json");
    t.answer(target);
    fireEvent.click(button("Export all"));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Exported 3 skills."));
    expect(t.dialogs("save")).toEqual(["skills.ormexskills.json"]);
    expect(await exported(target)).toEqual(["Triage", "Orphan", "Research"]);
  });

  it("proposes the singular file name and text for one skill", async () => {
    t = await teamKit({ employees: [ada], skills: [skill("s1", ada.id, "Research")] });
    t.show(<SkillLibraryPage />);
    expect(screen.getByText("1 skills")).toBeTruthy();
    t.answer(t.path("one.json"));
    fireEvent.click(button("Export all"));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Exported 1 skill."));
    expect(t.dialogs("save")).toEqual(["skill.ormexskills.json"]);
  });

  it("exports a selection; a cancelled save keeps it, a written file ends the selection", async () => {
    t = await teamKit({ employees: [ada, bob], skills: [skill("s1", ada.id, "Research"), skill("s2", bob.id, "Triage"), skill("s3", bob.id, "Filing")] });
    t.show(<SkillLibraryPage />);
    fireEvent.click(button("Select…"));
    expect(button("Export selected").disabled).toBe(true);
    fireEvent.click(screen.getByTitle("Select Research").querySelector("input")!);
    fireEvent.click(screen.getByTitle("Select Triage").querySelector("input")!);
    expect(screen.getByText("2 selected")).toBeTruthy();

    t.answer(null);
    fireEvent.click(button("Export selected"));
    await settle();
    expect(t.dialogs("save")).toEqual(["skills.ormexskills.json"]);
    expect(screen.getByText("2 selected")).toBeTruthy();

    const target = t.path("two.json");
    t.answer(target);
    fireEvent.click(button("Export selected"));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Exported 2 skills."));
    expect(await exported(target)).toEqual(["Research", "Triage"]);
    expect(screen.queryByText("2 selected")).toBeNull();
    expect(button("Select…")).toBeTruthy();
  });

  it("reports a failed write and keeps the selection", async () => {
    t = await teamKit({ employees: [ada], skills: [skill("s1", ada.id, "Research")] });
    t.show(<SkillLibraryPage />);
    fireEvent.click(button("Select…"));
    fireEvent.click(screen.getByTitle("Select Research").querySelector("input")!);
    t.answer(t.path("no/such/folder.json"));
    fireEvent.click(button("Export selected"));
    await waitFor(() => expect(screen.getByRole("status").textContent).toMatch(/^Export failed: ./));
    expect(screen.getByText("1 selected")).toBeTruthy();
  });
});

describe("SkillLibraryPage import", () => {
  const fileOf = (owners: string[]) =>
    JSON.stringify({ version: 1, skills: owners.map((o, i) => ({ name: `Skill ${i + 1}`, summary: "s", content: "c", employeeName: o })) });

  /** Picks a file with the text in the open dialog; waits for the import dialog unless the file is refused. */
  async function importFile(text: string, refused = false) {
    const path = t.path("in.ormexskills.json");
    await writeFile(path, text);
    t.answer(path);
    fireEvent.click(button("Import…"));
    if (refused) await screen.findByRole("status");
    else await screen.findByRole("dialog");
  }

  it("rejects a file with an empty skills list without opening the dialog", async () => {
    t = await teamKit({ employees: [ada] });
    t.show(<SkillLibraryPage />);
    await importFile('{"version":1,"skills":[]}', true);
    expect(screen.getByRole("status").textContent).toBe("Couldn't read that file — it isn't a valid Ormex skills export.");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("keeps owners by name and says how many found none", async () => {
    t = await teamKit({ employees: [ada, bob] });
    t.show(<SkillLibraryPage />);
    await importFile(fileOf(["BOB", "Zoe", "Yan"]));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Import 3 skills")).toBeTruthy();
    // A click beside the dialog does not close it.
    fireEvent.click(dialog.parentElement!);
    fireEvent.click(within(dialog).getByRole("button", { name: "Import" }));
    expect(screen.getByRole("status").textContent).toBe("Imported 3 skills. 2 had no matching employee and went to Ada.");
    expect(t.data().skills.map((s) => `${s.name}@${s.employeeID}`)).toEqual([`Skill 1@${bob.id}`, `Skill 2@${ada.id}`, `Skill 3@${ada.id}`]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("adds to everyone, or only to the employees ticked", async () => {
    t = await teamKit({ employees: [ada, bob, cy] });
    t.show(<SkillLibraryPage />);
    await importFile(fileOf(["Ada"]));
    let dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Import 1 skill")).toBeTruthy();
    fireEvent.click(within(dialog).getByLabelText("Add to all employees"));
    fireEvent.click(within(dialog).getByRole("button", { name: "Import" }));
    expect(screen.getByRole("status").textContent).toBe("Imported 1 skill to 3 employees.");

    await importFile(fileOf(["Ada", "Ada"]));
    dialog = screen.getByRole("dialog");
    fireEvent.click(within(dialog).getByLabelText("Add to selected employees…"));
    const importButton = within(dialog).getByRole("button", { name: "Import" }) as HTMLButtonElement;
    expect(importButton.disabled).toBe(true);
    fireEvent.click(within(dialog).getByLabelText(/Cy$/));
    expect(importButton.disabled).toBe(false);
    fireEvent.click(importButton);
    expect(screen.getByRole("status").textContent).toBe("Imported 2 skills to Cy.");
    expect(t.data().skills.filter((s) => s.employeeID === cy.id).map((s) => s.name)).toEqual(["Skill 1", "Skill 2"]);
  });

  it("opens named by its title on the first choice; Escape cancels as Cancel does and gives the focus back", async () => {
    t = await teamKit({ employees: [ada] });
    t.show(<SkillLibraryPage />);
    button("Import…").focus();
    await importFile(fileOf(["Ada"]));
    const dialog = screen.getByRole("dialog", { name: "Import 1 skill" });
    expect(document.activeElement).toBe(within(dialog).getByLabelText("Keep original owners (match by name)"));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(button("Import…"));
    expect(t.data().skills).toEqual([]);
  });

  it("changes nothing on Cancel, and tells a company without employees to hire first", async () => {
    t = await teamKit({ employees: [] });
    t.show(<SkillLibraryPage />);
    await importFile(fileOf(["Ada"]));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByRole("status")).toBeNull();

    await importFile(fileOf(["Ada"]));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Import" }));
    expect(screen.getByRole("status").textContent).toBe("Add an employee before importing skills.");
    expect(t.data().skills).toEqual([]);
  });
});
