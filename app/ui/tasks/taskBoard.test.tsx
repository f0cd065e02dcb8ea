// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";

import { newSchedule } from "../../store/model";
import { boardTasks, boardTasksAfterOneChange, byStatus, listRows, subtaskSummaries, taskCompare, type BoardFilters } from "./taskBoard";
import { TaskBoardPage } from "./TaskBoardPage";
import { employee, project, task, screenKit, type ScreenWindow } from "../testing/screenKit";

const titles = (ts: readonly { title: string }[]) => ts.map((t) => t.title);

describe("board filtering and sorting", () => {
  const ann = employee("Ann");
  const zed = employee("Zed");
  const web = project("Web");
  const t1 = task("t1", { number: 1, assigneeID: zed.id, projectID: web.id, updatedAt: "2026-01-03T00:00:00.000Z" });
  const t2 = task("t2", { number: 2, assigneeID: ann.id, status: "done", updatedAt: "2026-01-05T00:00:00.000Z" });
  const t3 = task("t3", { number: 3, assigneeID: null, updatedAt: "2026-01-04T00:00:00.000Z" });
  const t4 = task("t4", { number: 4, assigneeID: "gone", projectID: web.id, updatedAt: "2026-01-01T00:00:00.000Z" });
  const t5 = task("t5", { number: 5, assigneeID: ann.id, status: "blocked", updatedAt: "2026-01-02T00:00:00.000Z" });
  const all = [t3, t5, t1, t2, t4];

  it.each([
    ["all, recent", { projectFilter: "all", hideDone: false, sort: "recent" }, ["t2", "t3", "t1", "t5", "t4"]],
    ["all, task id", { projectFilter: "all", hideDone: false, sort: "taskid" }, ["t1", "t2", "t3", "t4", "t5"]],
    // Unassigned and vanished assignees sort as "~", before letters; equal names by number.
    ["all, assignee", { projectFilter: "all", hideDone: false, sort: "assignee" }, ["t3", "t4", "t2", "t5", "t1"]],
    ["hide done", { projectFilter: "all", hideDone: true, sort: "taskid" }, ["t1", "t3", "t4", "t5"]],
    ["one project", { projectFilter: web.id, hideDone: false, sort: "taskid" }, ["t1", "t4"]],
    ["no project", { projectFilter: "none", hideDone: true, sort: "taskid" }, ["t3", "t5"]],
  ] as const)("%s", (_, filters, expected) => {
    expect(titles(boardTasks(all, [ann, zed], filters))).toEqual(expected);
  });

  it("applies the status filter after sorting", () => {
    const sorted = boardTasks(all, [ann, zed], { projectFilter: "all", hideDone: false, sort: "taskid" });
    expect(titles(byStatus(sorted, "backlog"))).toEqual(["t1", "t3", "t4"]);
    expect(byStatus(sorted, "review")).toEqual([]);
  });
});

describe("the board's order after one task changed or was added", () => {
  // Few distinct times, numbers and names, so that ties are common.
  let seed = 7;
  const random = (n: number) => {
    seed = (seed * 1103515245 + 12345) % 2 ** 31;
    return seed % n;
  };
  const people = [employee("Ann"), employee("Bob"), employee("ann")];
  const projects = ["p1", "p2", null];
  const statuses = ["backlog", "inProgress", "review", "done", "blocked"] as const;
  const time = () => `2026-01-0${1 + random(4)}T00:00:00.000Z`;
  const randomTask = (i: number) =>
    task(`r${i}`, {
      number: random(8),
      assigneeID: random(4) < 3 ? people[random(3)].id : null,
      projectID: projects[random(3)],
      status: statuses[random(5)],
      updatedAt: time(),
    });

  it("is the order a full sort gives, for every sort and filter, through a run of changes", () => {
    const filterSets: BoardFilters[] = [];
    for (const sort of ["recent", "taskid", "assignee"] as const)
      for (const projectFilter of ["all", "none", "p1"]) for (const hideDone of [false, true]) filterSets.push({ sort, projectFilter, hideDone });
    for (const f of filterSets) {
      let tasks = Array.from({ length: 40 }, (_, i) => randomTask(i));
      let order = boardTasks(tasks, people, f);
      for (let step = 0; step < 60; step++) {
        const i = random(tasks.length + 4);
        const next = tasks.slice();
        // Now and then a new task, added at the end as the store adds one.
        if (i >= tasks.length) next.push(randomTask(tasks.length));
        else next[i] = { ...tasks[i], status: statuses[random(5)], projectID: projects[random(3)], updatedAt: time(), number: random(8) };
        const moved = boardTasksAfterOneChange(tasks, order, next, people, f);
        const full = boardTasks(next, people, f);
        if (moved) expect(titles(moved)).toEqual(titles(full));
        tasks = next;
        order = moved ?? full;
      }
      expect(boardTasksAfterOneChange(tasks, order, tasks, people, f)).toBe(order);
    }
  });

  it("gives up when more than one task changed, one was removed, or one was added elsewhere than at the end", () => {
    const f: BoardFilters = { sort: "taskid", projectFilter: "all", hideDone: false };
    const tasks = [task("a", { number: 1 }), task("b", { number: 2 }), task("c", { number: 3 })];
    const order = boardTasks(tasks, [], f);
    const d = task("d", { number: 4 });
    expect(boardTasksAfterOneChange(tasks, order, [{ ...tasks[0] }, { ...tasks[1] }, tasks[2]], [], f)).toBeNull();
    expect(boardTasksAfterOneChange(tasks, order, tasks.slice(1), [], f)).toBeNull();
    expect(boardTasksAfterOneChange(tasks, order, [d, ...tasks], [], f)).toBeNull();
    expect(boardTasksAfterOneChange(tasks, order, [{ ...tasks[0] }, tasks[1], tasks[2], d], [], f)).toBeNull();
    expect(boardTasksAfterOneChange(tasks, order, [...tasks, d, task("e", { number: 5 })], [], f)).toBeNull();
    expect(titles(boardTasksAfterOneChange(tasks, order, [...tasks, d], [], f)!)).toEqual(["a", "b", "c", "d"]);
  });
});

describe("list grouping", () => {
  const byNumber = taskCompare("taskid", []);
  const parent = task("parent", { number: 10 });
  const doneChild = task("done child", { number: 12, parentTaskID: parent.id, status: "done" });
  const child = task("child", { number: 11, parentTaskID: parent.id, status: "inProgress" });
  const grandchild = task("grandchild", { number: 13, parentTaskID: child.id });
  const hiddenParent = task("hidden parent", { number: 20, status: "done" });
  const orphan = task("orphan", { number: 21, parentTaskID: hiddenParent.id });
  const other = task("other", { number: 30 });
  const all = [parent, doneChild, child, grandchild, hiddenParent, orphan, other];

  it("puts every subtask of a listed parent under it, whatever the filters, and the rest at the end", () => {
    // What Hide done plus a status filter on Backlog leaves.
    const given = [grandchild, orphan, parent, other];
    const rows = listRows(given, all, byNumber).map((r) => `${r.indent ? "  " : ""}${r.task.title}`);
    expect(rows).toEqual(["parent", "  child", "  done child", "other", "grandchild", "orphan"]);
  });

  it("lists a subtask once, under its parent", () => {
    const rows = listRows(all, all, byNumber);
    expect(rows.filter((r) => r.task.id === child.id)).toEqual([{ task: child, indent: true }]);
    expect(rows.length).toBe(all.length);
  });

  it("keeps the rows of unchanged tasks from one list to the next, a changed task's row new", () => {
    const before = listRows(all, all, byNumber);
    const changed = { ...other, title: "other, renamed" };
    const next = all.map((t) => (t === other ? changed : t));
    const after = listRows(next, next, byNumber);
    expect(after.map((r) => r.task)).toEqual(before.map((r) => (r.task === other ? changed : r.task)));
    after.forEach((row, i) => (row.task === changed ? expect(row).not.toBe(before[i]) : expect(row).toBe(before[i])));
  });

  it("counts done and blocked subtasks", () => {
    const blocked = task("blocked", { parentTaskID: other.id, status: "blocked" });
    const summaries = subtaskSummaries([...all, blocked]);
    expect(summaries.get(parent.id)).toEqual({ done: 1, total: 2, blocked: false });
    expect(summaries.get(other.id)).toEqual({ done: 0, total: 1, blocked: true });
    expect(summaries.has(grandchild.id)).toBe(false);
  });
});

describe("TaskBoardPage", () => {
  afterEach(cleanup);

  it("shows the no-match line only when project filter and Hide done leave nothing", async () => {
    const { kit, open } = await screenKit();
    try {
      const w = open({ tasks: [task("Write copy", { status: "done" })] });
      w.show(<TaskBoardPage openEmployee={() => undefined} />);
      const noMatch = /No tasks match/;
      fireEvent.change(screen.getByLabelText("Status"), { target: { value: "review" } });
      expect(screen.queryByText(noMatch)).toBeNull();
      expect(screen.queryByText("Write copy")).toBeNull();
      fireEvent.click(screen.getByLabelText("Hide done"));
      expect(screen.getByText(noMatch)).toBeTruthy();
    } finally {
      await kit.dispose();
    }
  });

  it("selects a task from a row and shows its detail panel until closed", async () => {
    const { kit, open } = await screenKit();
    try {
      const t = task("Ship it");
      const w = open({ tasks: [t] });
      w.show(<TaskBoardPage openEmployee={() => undefined} />);
      fireEvent.click(screen.getByText("Ship it"));
      expect(w.store.getState().selectedTaskID).toBe(t.id);
      const panel = screen.getByRole("complementary", { name: "Task detail" });
      fireEvent.click(within(panel).getByLabelText("Close"));
      expect(w.store.getState().selectedTaskID).toBeNull();
      expect(screen.queryByRole("complementary")).toBeNull();
    } finally {
      await kit.dispose();
    }
  });

  it("shows the recurring count and pre-selects the filtered project in New task", async () => {
    const { kit, open } = await screenKit();
    try {
      const web = project("Web");
      const w = open({ projects: [web] });
      w.store.setState((s) => ({ data: { ...s.data, schedules: [newSchedule("a"), newSchedule("b"), newSchedule("c")] } }));
      w.show(<TaskBoardPage openEmployee={() => undefined} />);
      expect(screen.getByText("Recurring (3)")).toBeTruthy();

      const projectOfNewTask = () => {
        fireEvent.click(screen.getByText("New task"));
        const dialog = screen.getByRole("dialog", { name: "New task" });
        const value = (within(dialog).getByLabelText("Project") as HTMLSelectElement).value;
        fireEvent.click(within(dialog).getByText("Cancel"));
        return value;
      };
      expect(projectOfNewTask()).toBe("");
      fireEvent.change(screen.getAllByLabelText("Project")[0], { target: { value: web.id } });
      expect(w.store.getState().taskProjectFilter).toBe(web.id);
      expect(projectOfNewTask()).toBe(web.id);
      fireEvent.change(screen.getAllByLabelText("Project")[0], { target: { value: "none" } });
      expect(projectOfNewTask()).toBe("");
    } finally {
      await kit.dispose();
    }
  });

  it("shows no count on Recurring without recurring tasks", async () => {
    const { kit, open } = await screenKit();
    try {
      open({}).show(<TaskBoardPage openEmployee={() => undefined} />);
      expect(screen.getByText("Recurring")).toBeTruthy();
    } finally {
      await kit.dispose();
    }
  });
});

/** A card dragged onto a column. */
function drop(taskId: string, column: string) {
  const data = new Map<string, string>([["text", taskId]]);
  const dataTransfer = { getData: (k: string) => data.get(k) ?? "", setData: () => undefined };
  const target = document.querySelector(`[data-column="${column}"]`)!;
  fireEvent.dragOver(target, { dataTransfer });
  fireEvent.drop(target, { dataTransfer });
}

/** The board as a kanban, showing `tasks` with Ann as the only employee. */
async function board(tasks: ReturnType<typeof task>[], extra = {}) {
  const { kit, open } = await screenKit();
  const w = open({ employees: [employee("Ann")], tasks, ...extra });
  w.show(<TaskBoardPage openEmployee={() => undefined} />);
  fireEvent.change(screen.getByLabelText("View"), { target: { value: "kanban" } });
  return { kit, w };
}

describe("kanban moves", () => {
  afterEach(cleanup);

  it("moves a card by the owner and starts its work when the assignee is free", async () => {
    const t = task("Draft", { assigneeID: "emp-ann" });
    const { kit, w } = await board([t]);
    try {
      act(() => drop(t.id, "inProgress"));
      const moved = w.task(t.id)!;
      expect(moved.status).toBe("inProgress");
      expect(moved.history.map((h) => [h.author, h.change])).toEqual([["You", "Moved to In Progress"]]);
      expect(w.hooks.runTask).toHaveBeenCalledWith(w.store, t.id, "emp-ann");
      expect(within(document.querySelector('[data-column="inProgress"]') as HTMLElement).getByText("Draft")).toBeTruthy();
    } finally {
      await kit.dispose();
    }
  });

  it("selects a card from the keyboard: a tab stop each, Enter or Space, other keys do nothing", async () => {
    const a = task("First");
    const b = task("Second", { status: "done" });
    const { kit, w } = await board([a, b]);
    try {
      const cardOf = (id: string) => screen.getByRole("button", { name: new RegExp(id === a.id ? "First" : "Second") });
      expect([cardOf(a.id).tabIndex, cardOf(b.id).tabIndex]).toEqual([0, 0]);
      expect(screen.getByRole("region", { name: "Kanban board" }).tabIndex).toBe(0);
      fireEvent.keyDown(cardOf(a.id), { key: "a" });
      expect(w.store.getState().selectedTaskID).toBeNull();
      for (const [id, key] of [[a.id, "Enter"], [b.id, " "]] as const) {
        fireEvent.keyDown(cardOf(id), { key });
        expect(w.store.getState().selectedTaskID).toBe(id);
      }
    } finally {
      await kit.dispose();
    }
  });

  it("writes no history for a drop on the card's own column but still asks for a start", async () => {
    const t = task("Draft", { assigneeID: "emp-ann" });
    const { kit, w } = await board([t]);
    try {
      act(() => drop(t.id, "backlog"));
      expect(w.task(t.id)!.history).toEqual([]);
      expect(w.hooks.runTask).toHaveBeenCalledTimes(1);
    } finally {
      await kit.dispose();
    }
  });

  it("queues the task once when the assignee is busy, even with this very task", async () => {
    const t = task("Draft", { assigneeID: "emp-ann", status: "inProgress" });
    const { kit, w } = await board([t]);
    try {
      act(() => w.store.getState().setBusy("emp-ann", true));
      act(() => drop(t.id, "inProgress"));
      act(() => drop(t.id, "blocked"));
      expect(w.store.getState().workQueue["emp-ann"]).toEqual([t.id]);
      expect(w.task(t.id)!.history.map((h) => h.change)).toEqual(["Queued — Ann is busy and will pick it up next", "Moved to Blocked"]);
      expect(w.hooks.runTask).not.toHaveBeenCalled();
    } finally {
      await kit.dispose();
    }
  });

  it("keeps the Done column empty with Hide done, and a drop there still finishes the task", async () => {
    const done = task("Old", { status: "done" });
    const t = task("Draft");
    const { kit, w } = await board([done, t]);
    try {
      fireEvent.click(screen.getByLabelText("Hide done"));
      const column = document.querySelector('[data-column="done"]') as HTMLElement;
      expect(within(column).queryByText("Old")).toBeNull();
      expect(within(column).getByText("0")).toBeTruthy();
      act(() => drop(t.id, "done"));
      expect(w.task(t.id)!.status).toBe("done");
      expect(w.hooks.runTask).not.toHaveBeenCalled();
    } finally {
      await kit.dispose();
    }
  });
});

describe("a board longer than the window", () => {
  afterEach(cleanup);

  // Task 1 is the newest, so "Recently updated" lists them by number.
  const many = Array.from({ length: 300 }, (_, i) =>
    task(`Long board ${i + 1}`, { number: i + 1, status: i % 2 ? "backlog" : "inProgress", updatedAt: new Date(Date.UTC(2026, 0, 1) - i * 60_000).toISOString() }),
  );
  const drawn = (container: ParentNode = document) => [...container.querySelectorAll("[data-task-id]")].map((e) => e.textContent ?? "");
  const isDrawn = (title: string, container?: ParentNode) => drawn(container).some((text) => text.includes(`${title}Medium`) || text.endsWith(title));
  // The part of the board that scrolls: the page under its fixed header.
  const scroller = () => document.querySelector("[data-task-id]")!.closest(".page") as HTMLElement;
  function scrollTo(top: number) {
    act(() => {
      scroller().scrollTop = top;
      fireEvent.scroll(scroller());
    });
  }

  it.each(["list", "kanban"] as const)("draws about a screenful in the %s view, and scrolling brings the last task in", async (view) => {
    const { kit, open } = await screenKit();
    try {
      open({ tasks: many }).show(<TaskBoardPage openEmployee={() => undefined} />);
      fireEvent.change(screen.getByLabelText("View"), { target: { value: view } });
      expect(isDrawn("Long board 1")).toBe(true);
      expect(isDrawn("Long board 300")).toBe(false);
      expect(drawn().length).toBeLessThan(100);

      scrollTo(1_000_000);
      expect(isDrawn("Long board 300")).toBe(true);
      expect(isDrawn("Long board 1")).toBe(false);
      // What is drawn is still the task of its place: a click selects it.
      fireEvent.click(screen.getByText("Long board 300"));
    } finally {
      await kit.dispose();
    }
  });

  it("brings a task chosen elsewhere (from search) into view, selected", async () => {
    const { kit, open } = await screenKit();
    try {
      const w = open({ tasks: many });
      w.show(<TaskBoardPage openEmployee={() => undefined} />);
      const last = many[many.length - 1];
      expect(document.querySelector(`[data-task-id="${last.id}"]`)).toBeNull();
      act(() => w.store.getState().setSelectedTask(last.id));
      await waitFor(() => expect(document.querySelector(`[role=list] [data-task-id="${last.id}"]`)?.className).toMatch(/\bsel\b/));
    } finally {
      await kit.dispose();
    }
  });

  it("keeps the scroll position and the other rows when a task in view changes", async () => {
    const { kit, open } = await screenKit();
    try {
      const w = open({ tasks: many });
      w.show(<TaskBoardPage openEmployee={() => undefined} />);
      fireEvent.change(screen.getByLabelText("Sort"), { target: { value: "taskid" } });
      scrollTo(42 * 150);
      const before = drawn();
      const row = document.querySelector(`[data-task-id="${many[159].id}"]`) as HTMLElement;
      expect(row).not.toBeNull();
      act(() => w.store.getState().changeTaskStatus(many[159].id, "blocked", "You", null));
      expect(scroller().scrollTop).toBe(42 * 150);
      expect(drawn().length).toBe(before.length);
      expect(document.querySelector(`[data-task-id="${many[159].id}"]`)?.textContent).toContain("Blocked");
    } finally {
      await kit.dispose();
    }
  });
});

describe("a status change's own history line", () => {
  afterEach(cleanup);

  // The task's line names the column as the activity line does, whichever way the status changed.
  it.each<[string, (w: ScreenWindow, taskId: string) => void, string, string]>([
    ["the owner drops the card on the board", (_w, id) => act(() => drop(id, "inProgress")), "You", "In Progress"],
    [
      "the owner picks the status in the detail",
      (w, id) => {
        act(() => w.store.getState().setSelectedTask(id));
        fireEvent.change(screen.getByLabelText("Status"), { target: { value: "blocked" } });
      },
      "You",
      "Blocked",
    ],
    ["an employee finishes without review", (w, id) => act(() => w.store.getState().finishTaskByAgent(id, "done", w.data().employees[0])), "Ann", "Done"],
  ])("%s", async (_name, change, author, label) => {
    const t = task("Draft", { assigneeID: "emp-ann" });
    const { kit, w } = await board([t]);
    try {
      change(w, t.id);
      expect(w.task(t.id)!.history.at(-1)).toMatchObject({ author, change: `Moved to ${label}` });
      expect(w.data().activity[0].text).toMatch(new RegExp(`^${author} moved .* to ${label}$`));
    } finally {
      await kit.dispose();
    }
  });
});
