// @vitest-environment jsdom
import { cleanup, screen } from "@testing-library/react";
import type { ReactElement } from "react";

import { newSchedule } from "../../store/model";
import { ScheduleEditor } from "./ScheduleEditor";
import { TaskDetail } from "./TaskDetail";
import { TaskDialog } from "./TaskDialog";
import { employee, project, task, workKit } from "./testing/workKit";

afterEach(cleanup);

const shown = task("Shown", { priority: "high" });

// The three forms that edit a task's employee, project and priority, with the label of their assignee field.
const forms: [string, ReactElement, RegExp][] = [
  ["the task dialog", <TaskDialog onClose={() => undefined} />, /^Assignee/],
  ["the task detail", <TaskDetail task={shown} onClose={() => undefined} onSelect={() => undefined} />, /^Assignee/],
  ["the recurring task form", <ScheduleEditor schedule={newSchedule("Weekly")} isNew onClose={() => undefined} />, /^Assign to/],
];

describe("the task fields", () => {
  it.each(forms)("%s offers the same choices under the same labels", async (_name, view, assigneeLabel) => {
    const { kit, open } = await workKit();
    try {
      const w = open({
        employees: [employee("Ann", { title: "Writer" }), employee("Paula", { title: "Analyst", status: "paused" })],
        projects: [project("Web"), project("Docs")],
        tasks: [shown],
      });
      w.show(view);
      const options = (label: RegExp) => [...(screen.getByLabelText(label) as HTMLSelectElement).options].map((o) => o.text);
      expect(options(/^Priority/)).toEqual(["Low", "Medium", "High", "Urgent"]);
      expect(options(/^Project/)).toEqual(["No project", "Web", "Docs"]);
      expect(options(assigneeLabel)).toEqual(["Unassigned", "Ann — Writer", "Paula — Analyst"]);
    } finally {
      await kit.dispose();
    }
  });
});
