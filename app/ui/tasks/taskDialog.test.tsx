// @vitest-environment jsdom
import { cleanup, fireEvent, screen, within } from "@testing-library/react";

import { TaskDialog } from "./TaskDialog";
import { employee, project, task, screenKit } from "../testing/screenKit";

afterEach(cleanup);

const web = project("Web");

async function dialog(props: Parameters<typeof TaskDialog>[0], tasks = [] as ReturnType<typeof task>[]) {
  const { kit, open } = await screenKit();
  const w = open({ employees: [employee("Ann"), employee("Paula", { status: "paused" })], projects: [web], tasks });
  w.show(<TaskDialog {...props} />);
  const box = screen.getByRole("dialog");
  const field = (label: string | RegExp) => within(box).getByLabelText(label) as HTMLInputElement | HTMLSelectElement;
  const type = (label: string | RegExp, value: string) => fireEvent.change(field(label), { target: { value } });
  const button = (name: string) => within(box).getByRole("button", { name }) as HTMLButtonElement;
  return { kit, w, box, field, type, button };
}

describe("TaskDialog creating", () => {
  it("keeps Create disabled for a blank title and stores the title trimmed, the description as typed", async () => {
    const onClose = vi.fn();
    const { kit, w, type, button } = await dialog({ onClose });
    try {
      expect(button("Create").disabled).toBe(true);
      type("Title", "   ");
      expect(button("Create").disabled).toBe(true);
      type("Title", "  Launch page  ");
      type("Description", "  keep my blanks \n");
      fireEvent.click(button("Create"));
      const [t] = w.data().tasks;
      expect([t.title, t.details, t.status, t.priority, t.projectID, t.assigneeID, t.number]).toEqual([
        "Launch page", "  keep my blanks \n", "backlog", "medium", null, null, 1,
      ]);
      expect(t.history.map((h) => [h.author, h.change])).toEqual([["You", "Created the task"]]);
      expect(w.hooks.runTask).not.toHaveBeenCalled();
      expect(onClose).toHaveBeenCalledTimes(1);
    } finally {
      await kit.dispose();
    }
  });

  it("starts work when created with an assignee, and says so by the field", async () => {
    const { kit, w, type, button, box } = await dialog({ onClose: () => undefined, defaultProject: web.id });
    try {
      expect(within(box).getByText("Assignee")).toBeTruthy();
      type(/^Assignee/, "emp-ann");
      expect(within(box).getByText("Assignee (starts work automatically)")).toBeTruthy();
      type("Title", "Do it");
      fireEvent.click(button("Create"));
      const [t] = w.data().tasks;
      expect([t.projectID, t.assigneeID]).toEqual([web.id, "emp-ann"]);
      expect(w.hooks.runTask).toHaveBeenCalledWith(w.store, t.id, "emp-ann");
    } finally {
      await kit.dispose();
    }
  });

  it("starts a subtask with the parent's project and priority, both changeable", async () => {
    const parent = task("Parent", { projectID: web.id, priority: "high" });
    const { kit, w, field, type, button, box } = await dialog({ onClose: () => undefined, parentTask: parent }, [parent]);
    try {
      expect(within(box).getByRole("heading").textContent).toBe(`New subtask of WEB-${parent.number}`);
      expect([field("Priority").value, field("Project").value]).toEqual(["high", web.id]);
      type("Priority", "low");
      type("Project", "");
      type("Title", "Child");
      fireEvent.click(button("Create"));
      const child = w.data().tasks.find((t) => t.title === "Child")!;
      expect([child.parentTaskID, child.priority, child.projectID]).toEqual([parent.id, "low", null]);
    } finally {
      await kit.dispose();
    }
  });

  it("closes on the backdrop without saving, but not on a click inside", async () => {
    const onClose = vi.fn();
    const { kit, w, type, box } = await dialog({ onClose });
    try {
      type("Title", "Unsaved");
      fireEvent.click(box);
      expect(onClose).not.toHaveBeenCalled();
      fireEvent.click(box.parentElement!);
      expect(onClose).toHaveBeenCalledTimes(1);
      expect(w.data().tasks).toEqual([]);
    } finally {
      await kit.dispose();
    }
  });
});

describe("TaskDialog editing", () => {
  it("records Edited task and stamps the time even without changes", async () => {
    const t = task("Same", { updatedAt: "2020-01-01T00:00:00.000Z" });
    const { kit, w, field, button, box } = await dialog({ onClose: () => undefined, editTask: t }, [t]);
    try {
      expect(within(box).getByRole("heading").textContent).toBe("Edit task");
      expect(field("Title").value).toBe("Same");
      fireEvent.click(button("Save"));
      const saved = w.data().tasks[0];
      expect(saved.history.map((h) => [h.author, h.change])).toEqual([["You", "Edited task"]]);
      expect(saved.updatedAt > t.updatedAt).toBe(true);
      expect(w.hooks.runTask).not.toHaveBeenCalled();
    } finally {
      await kit.dispose();
    }
  });

  it("starts work on a first assignee, not on the same one again", async () => {
    const t = task("Work");
    const { kit, w, type, button } = await dialog({ onClose: () => undefined, editTask: t }, [t]);
    try {
      type(/^Assignee/, "emp-ann");
      fireEvent.click(button("Save"));
      expect(w.hooks.runTask).toHaveBeenCalledTimes(1);
    } finally {
      await kit.dispose();
      cleanup();
    }
    const again = task("Work", { assigneeID: "emp-ann" });
    const second = await dialog({ onClose: () => undefined, editTask: again }, [again]);
    try {
      second.type("Title", "Work, renamed");
      fireEvent.click(second.button("Save"));
      expect(second.w.data().tasks[0].title).toBe("Work, renamed");
      expect(second.w.hooks.runTask).not.toHaveBeenCalled();
    } finally {
      await second.kit.dispose();
    }
  });

  it("lets the store refuse a start for a task in review", async () => {
    const t = task("Waiting", { status: "review" });
    const { kit, w, type, button } = await dialog({ onClose: () => undefined, editTask: t }, [t]);
    try {
      type(/^Assignee/, "emp-ann");
      fireEvent.click(button("Save"));
      expect(w.data().tasks[0].assigneeID).toBe("emp-ann");
      expect(w.hooks.runTask).not.toHaveBeenCalled();
    } finally {
      await kit.dispose();
    }
  });
});
