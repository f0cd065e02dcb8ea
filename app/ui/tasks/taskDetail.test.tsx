// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";

import type { TaskRecord } from "../../store/model";
import { useWindowStore } from "../shell/window";
import { pickedPaths } from "./taskDetailActions";
import { TaskDetail } from "./TaskDetail";
import { comment, employee, task, screenKit, type ScreenWindow } from "../testing/screenKit";

afterEach(cleanup);

/** The panel as the board shows it: always the stored version of the selected task. */
function Panel({ w, id, onSelect }: { w: ScreenWindow; id: string; onSelect?: (id: string) => void }) {
  const t = useWindowStore((s) => s.data.tasks.find((x) => x.id === id));
  return t ? <TaskDetail task={t} onClose={() => w.store.getState().setSelectedTask(null)} onSelect={onSelect ?? (() => undefined)} openEmployee={() => undefined} /> : null;
}

async function panel(t: TaskRecord, extra: Parameters<Awaited<ReturnType<typeof screenKit>>["open"]>[0] = {}) {
  const { kit, open } = await screenKit();
  const w = open({ employees: [employee("Ann"), employee("Paula", { status: "paused" })], tasks: [t], ...extra });
  w.show(<Panel w={w} id={t.id} />);
  return { kit, w };
}

describe("TaskDetail work row", () => {
  it.each([
    ["an active assignee", { assigneeID: "emp-ann" }, true],
    ["a paused assignee", { assigneeID: "emp-paula" }, false],
    ["a missing assignee", { assigneeID: "emp-gone" }, false],
    ["a done task", { assigneeID: "emp-ann", status: "done" as const }, false],
    ["no assignee", {}, false],
  ])("with %s: shown %s", async (_, over, shown) => {
    const { kit } = await panel(task("T", over));
    try {
      expect(!!screen.queryByText("Start work now")).toBe(shown);
    } finally {
      await kit.dispose();
    }
  });

  it("re-opens a task in review before starting it", async () => {
    const t = task("T", { assigneeID: "emp-ann", status: "review" });
    const { kit, w } = await panel(t);
    try {
      fireEvent.click(screen.getByText("Start work now"));
      const h = w.task(t.id)!.history;
      expect(h.map((x) => [x.author, x.change])).toEqual([["You", "Re-opened — you asked to start work again"]]);
      expect(w.task(t.id)!.status).toBe("inProgress");
      expect(w.hooks.runTask).toHaveBeenCalledWith(w.store, t.id, "emp-ann");
    } finally {
      await kit.dispose();
    }
  });

  it("starts a backlog task without a status change of its own", async () => {
    const t = task("T", { assigneeID: "emp-ann" });
    const { kit, w } = await panel(t);
    try {
      fireEvent.click(screen.getByText("Start work now"));
      expect(w.task(t.id)!.history).toEqual([]);
      expect(w.hooks.runTask).toHaveBeenCalledTimes(1);
    } finally {
      await kit.dispose();
    }
  });

  it("while the assignee is busy: Working… disabled, and Stop cancels its work", async () => {
    const t = task("T", { assigneeID: "emp-ann", status: "inProgress" });
    const { kit, w } = await panel(t);
    try {
      act(() => w.store.getState().setBusy("emp-ann", true));
      expect((screen.getByText("Working…").closest("button") as HTMLButtonElement).disabled).toBe(true);
      fireEvent.click(screen.getByText("Stop"));
      expect(w.hooks.cancelAgentTurn).toHaveBeenCalledWith(w.store, "emp-ann");
    } finally {
      await kit.dispose();
    }
  });
});

describe("TaskDetail fields", () => {
  it("assigning asks the store to start, also for the same assignee; Unassigned starts nothing", async () => {
    const t = task("T", { assigneeID: "emp-ann" });
    const { kit, w } = await panel(t);
    try {
      const select = screen.getByLabelText("Assignee");
      fireEvent.change(select, { target: { value: "emp-ann" } });
      expect(w.hooks.runTask).toHaveBeenCalledTimes(1);
      fireEvent.change(select, { target: { value: "" } });
      expect(w.task(t.id)!.assigneeID).toBeNull();
      expect(w.hooks.runTask).toHaveBeenCalledTimes(1);
      expect(w.task(t.id)!.history).toEqual([]);
    } finally {
      await kit.dispose();
    }
  });

  it("choosing the current status writes nothing; another status writes one line and starts nothing", async () => {
    const t = task("T", { assigneeID: "emp-ann" });
    const { kit, w } = await panel(t);
    try {
      fireEvent.change(screen.getByLabelText("Status"), { target: { value: "backlog" } });
      expect(w.task(t.id)!.history).toEqual([]);
      fireEvent.change(screen.getByLabelText("Status"), { target: { value: "blocked" } });
      expect(w.task(t.id)!.history.map((h) => h.change)).toEqual(["Moved to Blocked"]);
      expect(w.hooks.runTask).not.toHaveBeenCalled();
    } finally {
      await kit.dispose();
    }
  });

  it("changes priority and project without history", async () => {
    const t = task("T");
    const { kit, w } = await panel(t, { projects: [{ id: "p1", name: "Web", goal: "", code: "WEB", paused: false, readme: "", createdAt: "" }] });
    try {
      fireEvent.change(screen.getByLabelText("Priority"), { target: { value: "urgent" } });
      fireEvent.change(screen.getByLabelText("Project"), { target: { value: "p1" } });
      expect([w.task(t.id)!.priority, w.task(t.id)!.projectID, w.task(t.id)!.history]).toEqual(["urgent", "p1", []]);
      expect(screen.getByText(`WEB-${t.number}`)).toBeTruthy();
    } finally {
      await kit.dispose();
    }
  });
});

describe("TaskDetail comments", () => {
  it("sends the trimmed text, ignores blanks, and unblocks a blocked task", async () => {
    const t = task("T", { assigneeID: "emp-ann", status: "blocked" });
    const { kit, w } = await panel(t);
    try {
      const input = screen.getByPlaceholderText("Add a comment…") as HTMLInputElement;
      fireEvent.change(input, { target: { value: "   " } });
      fireEvent.click(screen.getByText("Send"));
      expect(w.task(t.id)!.comments).toEqual([]);
      fireEvent.change(input, { target: { value: "  use the blue one  " } });
      fireEvent.keyDown(input, { key: "Enter" });
      expect(w.task(t.id)!.comments.map((c) => [c.author, c.text])).toEqual([["You", "use the blue one"]]);
      expect(input.value).toBe("");
      expect(w.task(t.id)!.status).toBe("inProgress");
      expect(w.hooks.runTask).toHaveBeenCalledTimes(1);
    } finally {
      await kit.dispose();
    }
  });

  it("highlights mentions of employees and of the owner", async () => {
    const t = task("T", { comments: [comment("Ann", "@You please ask @ann or @Anna")] });
    const { kit } = await panel(t);
    try {
      const marks = [...document.querySelectorAll(".mention")].map((m) => m.textContent);
      expect(marks).toEqual(["@You", "@ann"]);
    } finally {
      await kit.dispose();
    }
  });
});

describe("TaskDetail files, subtasks and delete", () => {
  it.each([
    [null, []],
    ["/home/me/a.txt", ["/home/me/a.txt"]],
    [["/a", "", 3, "/b"], ["/a", "/b"]],
  ])("pickedPaths(%j)", (answer, paths) => {
    expect(pickedPaths(answer)).toEqual(paths);
  });

  it("attaches several files from one dialog; the same file twice keeps one attachment and two history lines", async () => {
    const t = task("T");
    const { kit, w } = await panel(t);
    try {
      const notes = w.platform.host.folders.home + "/notes";
      w.platform.host.dialogAnswers.push([`${notes}/brief.md`, `${notes}/figures.xlsx`], [`${notes}/brief.md`], null);
      // One dialog at a time, as the owner would: each answer is attached before the next click.
      for (const [i, lines] of [2, 3, 3].entries()) {
        fireEvent.click(screen.getByText("Attach"));
        await waitFor(() => expect(w.platform.host.dialogCalls.length).toBe(i + 1));
        await waitFor(() => expect(w.task(t.id)!.history.length).toBe(lines));
      }
      expect(w.platform.host.dialogCalls.every((c) => c.kind === "open" && c.multiple)).toBe(true);
      const stored = w.task(t.id)!;
      expect(stored.attachments.map((a) => [a.name, a.addedBy, a.isOutput])).toEqual([
        ["figures.xlsx", "You", false],
        ["brief.md", "You", false],
      ]);
      expect(stored.history.map((h) => h.change)).toEqual([
        "Attached file “brief.md”",
        "Attached file “figures.xlsx”",
        "Attached file “brief.md”",
      ]);
      expect(screen.getByText("Files (2)")).toBeTruthy();
    } finally {
      await kit.dispose();
    }
  });

  it("lists subtasks and leads to the parent and to a subtask", async () => {
    const parent = task("Parent");
    const child = task("Child", { parentTaskID: parent.id, status: "done" });
    const { kit, open } = await screenKit();
    try {
      const w = open({ tasks: [parent, child] });
      const selected: string[] = [];
      const view = w.show(<Panel w={w} id={parent.id} onSelect={(id) => selected.push(id)} />);
      expect(screen.getByText("Subtasks (1/1)")).toBeTruthy();
      fireEvent.click(screen.getByText("Child"));
      view.rerender(<Panel w={w} id={child.id} onSelect={(id) => selected.push(id)} />);
      fireEvent.click(screen.getByText(`↑ subtask of ORMEX-${parent.number} Parent`));
      expect(selected).toEqual([child.id, parent.id]);
    } finally {
      await kit.dispose();
    }
  });

  it("deletes only after a yes, keeping the subtasks as top-level tasks", async () => {
    const parent = task("Parent");
    const child = task("Child", { parentTaskID: parent.id });
    const { kit, open } = await screenKit();
    try {
      const w = open({ tasks: [parent, child] });
      w.store.getState().setSelectedTask(parent.id);
      w.show(<Panel w={w} id={parent.id} />);
      w.platform.host.dialogAnswers.push(false, true);
      fireEvent.click(screen.getByLabelText("Delete task"));
      await waitFor(() => expect(w.platform.host.dialogCalls.length).toBe(1));
      expect(w.platform.host.dialogCalls[0]).toMatchObject({ kind: "ask", text: "Delete this task?" });
      expect(w.task(parent.id)).toBeDefined();
      fireEvent.click(screen.getByLabelText("Delete task"));
      await waitFor(() => expect(w.task(parent.id)).toBeUndefined());
      expect(w.task(child.id)!.parentTaskID).toBeNull();
      expect(w.store.getState().selectedTaskID).toBeNull();
    } finally {
      await kit.dispose();
    }
  });

  it("shows history newest first", async () => {
    const t = task("T", {
      history: [
        { id: "h1", author: "You", change: "Created the task", date: "2026-01-01T00:00:00.000Z" },
        { id: "h2", author: "Ann", change: "Moved to review", date: "2026-01-02T00:00:00.000Z" },
      ],
    });
    const { kit } = await panel(t);
    try {
      const details = screen.getByText("History (2)").closest("details")!;
      expect(details.open).toBe(false);
      expect([...details.querySelectorAll("div")].map((d) => d.textContent!.split(" — ")[1])).toEqual(["Ann: Moved to review", "You: Created the task"]);
      expect(within(details).getByText(/Created the task/)).toBeTruthy();
    } finally {
      await kit.dispose();
    }
  });
});
