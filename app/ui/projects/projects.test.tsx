// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";

import { newSchedule } from "../../store/factories";
import { taskKeyOf } from "../../store/model";
import { ProjectDocsView } from "./ProjectDocsView";
import { cleanPrefix, editedProject, newProjectRecord } from "./projects";
import { ProjectsPage } from "./ProjectsPage";
import { employee, project, task, screenKit } from "../testing/screenKit";

afterEach(cleanup);

describe("project records", () => {
  it.each([
    ["web 2.0 site", "WEB"],
    ["ÉÀ ñ", "PRJ"],
    ["!!!", "PRJ"],
    ["a1", "A1"],
  ])("a project named %j gets the code %s", (name, code) => {
    expect(newProjectRecord(name, "").code).toBe(code);
  });

  it("trims the name, keeps the goal as typed and starts the document from the template", () => {
    const p = newProjectRecord("  Site  ", "  Ship it  ");
    expect([p.name, p.goal, p.paused]).toEqual(["Site", "  Ship it  ", false]);
    expect(p.readme.startsWith("# Site\n")).toBe(true);
    expect(p.readme).toContain("**SIT**");
  });

  it.each([
    ["ab-12x9z", "AB12X9"],
    ["wéb", "WB"],
    ["", ""],
  ])("the prefix %j becomes %j", (typed, prefix) => {
    expect(cleanPrefix(typed)).toBe(prefix);
  });

  it("keeps the old name and code when the edit leaves them blank", () => {
    const p = project("Web");
    expect(editedProject(p, "   ", "", " new goal ")).toEqual({ ...p, goal: " new goal " });
    expect(editedProject(p, " Site ", "SITE", "")).toEqual({ ...p, name: "Site", code: "SITE", goal: "" });
  });
});

async function page(data: Parameters<Awaited<ReturnType<typeof screenKit>>["open"]>[0]) {
  const { kit, open } = await screenKit();
  const w = open(data);
  const opened: string[] = [];
  w.show(<ProjectsPage openTasks={(id) => opened.push(id)} />);
  const card = (id: string) => document.querySelector(`[data-project-id="${id}"]`) as HTMLElement;
  return { kit, w, opened, card };
}

describe("ProjectsPage", () => {
  it("adds a project and empties the inputs; Add is disabled for a blank name", async () => {
    const { kit, w } = await page({});
    try {
      expect(screen.getByText("No projects yet.")).toBeTruthy();
      const add = screen.getByRole("button", { name: "Add" }) as HTMLButtonElement;
      const name = screen.getByLabelText("New project") as HTMLInputElement;
      fireEvent.change(name, { target: { value: "  " } });
      expect(add.disabled).toBe(true);
      fireEvent.change(name, { target: { value: " Website Redesign " } });
      fireEvent.change(screen.getByLabelText("Goal"), { target: { value: "More sign-ups " } });
      fireEvent.click(add);
      expect(w.data().projects.map((p) => [p.name, p.goal, p.code])).toEqual([["Website Redesign", "More sign-ups ", "WEB"]]);
      expect(name.value).toBe("");
    } finally {
      await kit.dispose();
    }
  });

  it("shows progress and files, and opens the project's tasks", async () => {
    const web = project("Web");
    const attachment = (name: string, isOutput: boolean) => ({ id: name, name, path: `/x/${name}`, addedBy: "Ann", isOutput, date: "" });
    const { kit, card, opened } = await page({
      projects: [web, project("Empty")],
      tasks: [
        task("a", { projectID: web.id, status: "done", attachments: [attachment("in.txt", false)] }),
        task("b", { projectID: web.id, attachments: [attachment("out.md", true)] }),
        task("c", { projectID: web.id }),
      ],
    });
    try {
      expect(card(web.id).textContent).toContain("1/3 tasks done");
      expect(within(card(web.id)).getByRole("progressbar").style.width).toMatch(/^33\.33/);
      expect(within(card("prj-empty")).queryByRole("progressbar")).toBeNull();
      expect((within(card("prj-empty")).getByText("Files (0)").closest("button") as HTMLButtonElement).disabled).toBe(true);
      fireEvent.click(within(card(web.id)).getByText("Files (2)"));
      const files = screen.getByRole("dialog", { name: "Files in “Web”" });
      expect(files.textContent).toContain("in.txt");
      expect(files.textContent).toMatch(/WEB-\d+ · output by Ann/);
      fireEvent.click(within(card(web.id)).getByText("Web"));
      expect(opened).toEqual([web.id]);
    } finally {
      await kit.dispose();
    }
  });

  it("resuming starts the project's tasks in progress, not those in backlog or blocked", async () => {
    const web = project("Web", { paused: true });
    const ann = employee("Ann");
    const running = task("running", { projectID: web.id, status: "inProgress", assigneeID: ann.id });
    const waiting = task("waiting", { projectID: web.id, status: "backlog", assigneeID: ann.id });
    const stuck = task("stuck", { projectID: web.id, status: "blocked", assigneeID: ann.id });
    const { kit, w, card } = await page({ projects: [web], employees: [ann], tasks: [running, waiting, stuck] });
    try {
      expect(within(card(web.id)).getByText("PAUSED")).toBeTruthy();
      expect(card(web.id).classList.contains("paused")).toBe(true);
      fireEvent.click(within(card(web.id)).getByText("Resume work"));
      expect(w.data().projects[0].paused).toBe(false);
      expect(card(web.id).classList.contains("paused")).toBe(false);
      expect(w.hooks.runTask.mock.calls.map((c) => c[1])).toEqual([running.id]);
      fireEvent.click(within(card(web.id)).getByText("Pause work"));
      expect(w.data().projects[0].paused).toBe(true);
      expect(card(web.id).classList.contains("paused")).toBe(true);
      expect(w.hooks.runTask).toHaveBeenCalledTimes(1);
    } finally {
      await kit.dispose();
    }
  });

  it("edits name, prefix and goal; the new code changes the tasks' keys", async () => {
    const web = project("Web", { goal: "old" });
    const t = task("t", { projectID: web.id });
    const { kit, w, card } = await page({ projects: [web], tasks: [t] });
    try {
      fireEvent.click(within(card(web.id)).getByLabelText("Edit project"));
      const dialog = screen.getByRole("dialog", { name: "Edit project" });
      const prefix = within(dialog).getByLabelText("Task key prefix (e.g. WEB → WEB-12)") as HTMLInputElement;
      fireEvent.change(prefix, { target: { value: "ab-12x9z" } });
      expect(prefix.value).toBe("AB12X9");
      fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: " " } });
      fireEvent.change(within(dialog).getByLabelText("Goal"), { target: { value: "new" } });
      fireEvent.click(within(dialog).getByText("Save"));
      const p = w.data().projects[0];
      expect([p.name, p.code, p.goal]).toEqual(["Web", "AB12X9", "new"]);
      expect(taskKeyOf(w.data().tasks[0], w.data().projects)).toBe(`AB12X9-${t.number}`);
    } finally {
      await kit.dispose();
    }
  });

  it("deletes only after a yes, leaving its tasks and recurring tasks without a project and everything else as it was", async () => {
    const web = project("Web");
    const t = task("t", { projectID: web.id, history: [] });
    const other = task("other");
    const weekly = { ...newSchedule("Weekly report"), projectID: web.id };
    const elsewhere = { ...newSchedule("Elsewhere"), projectID: "p-other" };
    const { kit, w, card } = await page({ projects: [web], tasks: [t, other], schedules: [weekly, elsewhere] });
    try {
      w.platform.host.dialogAnswers.push(false, true);
      fireEvent.click(within(card(web.id)).getByLabelText("Delete project"));
      await waitFor(() => expect(w.platform.host.dialogCalls.length).toBe(1));
      expect(w.platform.host.dialogCalls[0]).toMatchObject({
        kind: "ask",
        text: "Delete project “Web”? Its tasks are kept (unassigned from the project).",
      });
      expect(w.data().projects.length).toBe(1);
      fireEvent.click(within(card(web.id)).getByLabelText("Delete project"));
      await waitFor(() => expect(w.data().projects).toEqual([]));
      expect(w.data().tasks).toEqual([{ ...t, projectID: null }, other]);
      expect(w.data().schedules).toEqual([{ ...weekly, projectID: null }, elsewhere]);
      expect(w.data().activity).toEqual([]);
      expect(taskKeyOf(w.data().tasks[0], [])).toBe(`ORMEX-${t.number}`);
    } finally {
      await kit.dispose();
    }
  });
});

describe("ProjectDocsView", () => {
  it("renders the document with its contents, and edits from the template when empty", async () => {
    const web = project("Web", { readme: "# Web\nIntro **bold**\n## Plan\n### Step\n#### Deep" });
    const { kit, open } = await screenKit();
    try {
      const w = open({ projects: [web] });
      w.show(<ProjectDocsView project={web} onClose={() => undefined} />);
      const toc = screen.getByText("CONTENTS").parentElement!;
      expect([...toc.querySelectorAll("[role=link]")].map((e) => [e.textContent, (e as HTMLElement).style.paddingLeft])).toEqual([
        ["Web", "0px"],
        ["Plan", "12px"],
        ["Step", "24px"],
      ]);
      expect(document.getElementById("deep")!.tagName).toBe("H4");
      const scrolled: string[] = [];
      Element.prototype.scrollIntoView = function (this: Element) {
        scrolled.push(`${this.tagName}#${this.id}`);
      };
      fireEvent.click(within(toc).getByText("Step"));
      expect(scrolled).toEqual(["H3#step"]);
      expect(screen.getByText("bold").tagName).toBe("STRONG");

      act(() => w.store.getState().setProjectReadme(web.id, ""));
      expect(screen.getByText(/No documentation yet/)).toBeTruthy();
      fireEvent.click(screen.getByText("Edit"));
      const editor = screen.getByLabelText("Document") as HTMLTextAreaElement;
      expect(editor.value.startsWith("# Web\n")).toBe(true);
      fireEvent.change(editor, { target: { value: "# New text" } });
      fireEvent.click(screen.getByText("Save"));
      expect(w.data().projects[0].readme).toBe("# New text");
      expect(screen.getByRole("heading", { name: "New text" })).toBeTruthy();
    } finally {
      await kit.dispose();
    }
  });

  it("generates with the chosen provider's default model only while an employee is active", async () => {
    const web = project("Web", { readme: "x" });
    const { kit, open } = await screenKit();
    try {
      const w = open({ projects: [web], employees: [employee("Ann", { status: "paused" })] });
      let finish: () => void = () => undefined;
      w.hooks.regenerateProjectReadme.mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
      w.show(<ProjectDocsView project={web} onClose={() => undefined} />);
      const generate = () => screen.getByRole("button", { name: /Generate with AI|Generating…/ }) as HTMLButtonElement;
      expect(generate().disabled).toBe(true);
      act(() => w.store.getState().updateEmployee({ ...w.data().employees[0], status: "active" }));
      expect(generate().disabled).toBe(false);
      fireEvent.change(screen.getByLabelText("Provider"), { target: { value: "openai" } });
      fireEvent.click(generate());
      expect(generate().textContent).toBe("Generating…");
      expect(generate().disabled).toBe(true);
      expect(w.hooks.regenerateProjectReadme).toHaveBeenCalledWith(w.store, web.id, null, "openai", "gpt-5.1");
      await act(async () => finish());
      expect(generate().textContent).toBe("✨ Generate with AI");
    } finally {
      await kit.dispose();
    }
  });
});
