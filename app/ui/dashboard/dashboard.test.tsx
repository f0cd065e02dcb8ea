// @vitest-environment jsdom
import { cleanup, fireEvent, screen, within } from "@testing-library/react";

import { monthKeyOf } from "../../store/model";
import { DashboardPage } from "./DashboardPage";
import { reviewPassRate } from "./dashboardFigures";
import { shortTokens } from "../controls/format";
import { employee, project, statusChange, task, screenKit } from "../testing/screenKit";

describe("figures", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1_000, "1.0K"],
    [1_050, "1.1K"],
    [1_250_000, "1.3M"],
    [1_150_000, "1.2M"],
    [12_345_678, "12.3M"],
  ])("%d tokens show as %s", (n, text) => {
    expect(shortTokens(n)).toBe(text);
  });

  it("counts every exit from review, and only those", () => {
    const bounced = task("bounced", {
      history: [statusChange("inProgress", "review"), statusChange("review", "inProgress"), statusChange("inProgress", "review"), statusChange("review", "done")],
    });
    const parked = task("parked", { history: [statusChange("review", "backlog"), statusChange("review", "blocked")] });
    const plain = task("plain", { history: [{ id: "x", author: "You", change: "Created the task", date: "2026-01-01T00:00:00.000Z" }] });
    expect(reviewPassRate([bounced, parked, plain])).toEqual({ passed: 1, returned: 1, total: 2 });
    expect(reviewPassRate([])).toEqual({ passed: 0, returned: 0, total: 0 });
  });
});

describe("DashboardPage", () => {
  afterEach(cleanup);

  async function dashboard() {
    const { kit, open } = await screenKit();
    const month = monthKeyOf(new Date());
    const ann = employee("Ann", { monthlySpend: { [month]: 1.5, "2000-01": 99 }, monthlyTokens: { [month]: 1_250_000 }, monthlyBudget: 50 });
    const bob = employee("Bob", { status: "paused", monthlySpend: { [month]: 2.25 }, monthlyTokens: { [month]: 500 } });
    const cy = employee("Cy", { status: "terminated" });
    const web = project("Web");
    const w = open({
      employees: [ann, bob, cy],
      projects: [web, project("Ops")],
      tasks: [
        task("web pass", { assigneeID: ann.id, projectID: web.id, status: "done", history: [statusChange("review", "done"), statusChange("review", "done")] }),
        task("web open", { assigneeID: ann.id, projectID: web.id, history: [statusChange("review", "inProgress")] }),
        task("loose", { assigneeID: bob.id }),
      ],
      activity: Array.from({ length: 20 }, (_, i) => ({ id: `a${i}`, kind: "task" as const, employeeID: null, text: `line ${i}`, date: "2026-01-01T10:05:00.000Z" })),
    });
    return { kit, w, ann, bob, web };
  }

  const card = (label: string) => screen.getByText(label).closest(".statcard")!.querySelector(".big")!.textContent;

  it("shows the six figures, and a project filter changes only the task figures", async () => {
    const { kit, w, web } = await dashboard();
    try {
      w.show(<DashboardPage openEmployee={() => undefined} />);
      expect(["Employees", "Active now", "Spend this month", "Tokens this month", "Open tasks", "Review pass rate"].map(card)).toEqual([
        "3", "1", "$3.75", "1.3M", "2", "67%",
      ]);
      expect(screen.queryByText(/filtered to the selected project/)).toBeNull();

      fireEvent.change(screen.getByLabelText("Project"), { target: { value: web.id } });
      expect(["Spend this month", "Tokens this month", "Open tasks", "Review pass rate"].map(card)).toEqual(["$3.75", "1.3M", "1", "67%"]);
      expect(screen.getByText(/filtered to the selected project/)).toBeTruthy();

      fireEvent.change(screen.getByLabelText("Project"), { target: { value: "prj-ops" } });
      expect(card("Review pass rate")).toBe("—");
      expect(screen.queryByText(/review pass$/)).toBeNull();
    } finally {
      await kit.dispose();
    }
  });

  it("lists every employee with its work, spend against budget, and opens one on click", async () => {
    const { kit, w, bob } = await dashboard();
    try {
      const opened: string[] = [];
      w.show(<DashboardPage openEmployee={(id) => opened.push(id)} />);
      const annRow = screen.getByText("Ann").closest("button")!;
      expect(within(annRow).getByText("◌ 1 open")).toBeTruthy();
      expect(within(annRow).getByText("✓ 1 done")).toBeTruthy();
      const pass = within(annRow).getByText("◈ 67% review pass");
      expect(pass.getAttribute("title")).toBe("Of tasks leaving Review: 2 → Done, 1 → In Progress");
      expect(annRow.textContent).toContain(`$1.50 / $50.00 · ${(1_250_000).toLocaleString()} tok`);
      const bobRow = screen.getByText("Bob").closest("button")!;
      expect(bobRow.textContent).toContain("$2.25 · 500 tok");
      expect(bobRow.textContent).not.toContain("review pass");
      expect(screen.getByText("Cy")).toBeTruthy();
      fireEvent.click(bobRow);
      expect(opened).toEqual([bob.id]);
      // The 14 newest lines only.
      expect(screen.getByText("line 13")).toBeTruthy();
      expect(screen.queryByText("line 14")).toBeNull();
    } finally {
      await kit.dispose();
    }
  });

  it("shows the empty states without employees or activity", async () => {
    const { kit, open } = await screenKit();
    try {
      open({}).show(<DashboardPage openEmployee={() => undefined} />);
      expect(screen.getByText("No employees yet")).toBeTruthy();
      expect(card("Review pass rate")).toBe("—");
      expect(card("Spend this month")).toBe("$0.00");
    } finally {
      await kit.dispose();
    }
  });
});
