// Test kit of the screens: a real store on the Node platform, shown in a
// window store provider, with small record builders.
import { render } from "@testing-library/react";
import type { ReactElement } from "react";

import { employee, makeKit, seed, type Kit, type RecordingHooks } from "../../store/testing/storeKit";
import { newID, newTask, type CompanyData, type ProjectRecord, type TaskRecord } from "../../store/model";
import type { NodePlatform } from "../../platform/node";
import type { StoreApi } from "../../store/storeTypes";
import { TestWindow } from "../shell/testing/testWindow";

export { employee };

export interface WorkWindow {
  store: StoreApi;
  hooks: RecordingHooks;
  platform: NodePlatform;
  /** Renders a view against this window's store (its rerender keeps the store). */
  show(view: ReactElement): ReturnType<typeof render>;
  data(): CompanyData;
  task(id: string): TaskRecord | undefined;
}

export async function screenKit(): Promise<{ kit: Kit; open(data: Partial<CompanyData>): WorkWindow }> {
  const kit = await makeKit();
  return {
    kit,
    open(data) {
      const w = kit.window();
      seed(w.store, data);
      return {
        ...w,
        show: (view) => render(view, { wrapper: ({ children }) => <TestWindow store={w.store}>{children}</TestWindow> }),
        data: () => w.store.getState().data,
        task: (id) => w.store.getState().data.tasks.find((t) => t.id === id),
      };
    },
  };
}

let counter = 0;

export function task(title: string, over: Partial<TaskRecord> = {}): TaskRecord {
  counter++;
  return {
    ...newTask(title, "", new Date("2026-01-01T00:00:00.000Z")),
    id: `task-${counter}-${title.toLowerCase().replace(/\W+/g, "-")}`,
    number: counter,
    ...over,
  };
}

export function project(name: string, over: Partial<ProjectRecord> = {}): ProjectRecord {
  return {
    id: `prj-${name.toLowerCase().replace(/\W+/g, "-")}`,
    name,
    goal: "",
    code: name.toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, 3) || "PRJ",
    paused: false,
    readme: "",
    createdAt: "2026-01-01T00:00:00.000Z",
    ...over,
  };
}

export function comment(author: string, text: string, date = "2026-01-02T00:00:00.000Z") {
  return { id: newID(), author, text, date };
}

export function statusChange(from: TaskRecord["status"], to: TaskRecord["status"]) {
  return { id: newID(), author: "You", change: `Moved to ${to}`, date: "2026-01-02T00:00:00.000Z", fromStatus: from, toStatus: to };
}
