// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";

import { newSchedule, type ScheduleRecord } from "../../store/model";
import { RecurringTasksDialog } from "./RecurringTasksDialog";
import { dayOfMonthFrom, everyHoursFrom, localInputValue, runAtFrom, timeFrom } from "./scheduleForm";
import { employee, screenKit } from "../testing/screenKit";

afterEach(cleanup);

describe("schedule fields", () => {
  it.each([
    ["0", 1], ["99", 48], ["", 1], ["abc", 1], ["12", 12], ["2.7", 2],
  ])("every %j hours stores %d", (text, n) => {
    expect(everyHoursFrom(text)).toBe(n);
  });

  it.each([
    ["30", 28], ["0", 1], ["", 1], ["15", 15],
  ])("day of month %j stores %d", (text, n) => {
    expect(dayOfMonthFrom(text)).toBe(n);
  });

  it.each([
    ["09:30", 9, 30], ["", 0, 0], ["7", 7, 0], ["xx:15", 0, 15], ["23:59", 23, 59],
  ])("time %j stores %d:%d", (text, hour, minute) => {
    expect(timeFrom(text)).toEqual({ hour, minute });
  });

  it("stores a local 09:30 as its UTC time and shows it again as 09:30", () => {
    const iso = runAtFrom("2026-03-14T09:30")!;
    expect(iso).toBe(new Date(2026, 2, 14, 9, 30).toISOString());
    expect(localInputValue(iso)).toBe("2026-03-14T09:30");
    expect(runAtFrom("")).toBeNull();
    expect(runAtFrom("2026-02-31T10:00")).toBeNull();
  });
});

async function recurring(schedules: ScheduleRecord[] = []) {
  const { kit, open } = await screenKit();
  const w = open({ employees: [employee("Ann")], schedules });
  w.show(<RecurringTasksDialog onClose={() => undefined} />);
  const row = (title: string) => screen.getByText(title).closest("[data-schedule-id]") as HTMLElement;
  const schedule = (id: string) => w.data().schedules.find((s) => s.id === id)!;
  return { kit, w, row, schedule };
}

describe("RecurringTasksDialog", () => {
  it("shows the empty state without recurring tasks", async () => {
    const { kit } = await recurring();
    try {
      expect(screen.getByText("No recurring tasks yet")).toBeTruthy();
    } finally {
      await kit.dispose();
    }
  });

  it("pauses and resumes: Paused instead of the next run, then a newly computed one", async () => {
    const s = { ...newSchedule("Report"), assigneeID: "emp-ann", kind: "daily" as const };
    const { kit, w, row, schedule } = await recurring([]);
    try {
      act(() => w.store.getState().addSchedule(s));
      expect(row("Report").textContent).toContain("Every day at 09:00 · 👤 Ann");
      expect(row("Report").textContent).toMatch(/Next: \S/);
      fireEvent.click(within(row("Report")).getByLabelText("On / paused"));
      expect([schedule(s.id).enabled, schedule(s.id).nextRunAt]).toEqual([false, null]);
      expect(within(row("Report")).getByText("Paused")).toBeTruthy();
      fireEvent.click(within(row("Report")).getByLabelText("On / paused"));
      expect(schedule(s.id).enabled).toBe(true);
      expect(schedule(s.id).nextRunAt).not.toBeNull();
    } finally {
      await kit.dispose();
    }
  });

  it("Run now creates the task of a paused recurring task and leaves it paused; Delete acts at once", async () => {
    const s = { ...newSchedule("Invoices"), enabled: false, kind: "monthly" as const };
    const { kit, w, row, schedule } = await recurring([s]);
    try {
      fireEvent.click(within(row("Invoices")).getByText("Run now"));
      expect(w.data().tasks.map((t) => t.title)[0]).toMatch(/^Invoices/);
      expect(schedule(s.id).enabled).toBe(false);
      fireEvent.click(within(row("Invoices")).getByLabelText("Delete recurring task"));
      expect(w.data().schedules).toEqual([]);
      expect(w.data().tasks.length).toBe(1);
      expect(w.platform.host.dialogCalls).toEqual([]);
    } finally {
      await kit.dispose();
    }
  });

  it("creates from the editor: trimmed title, kind fields kept across switches, Create disabled while blank", async () => {
    const { kit, w } = await recurring();
    try {
      fireEvent.click(screen.getByText("New recurring task"));
      const editor = screen.getByRole("dialog", { name: "New recurring task" });
      const field = (label: string) => within(editor).getByLabelText(label);
      const create = within(editor).getByRole("button", { name: "Create" }) as HTMLButtonElement;
      expect(create.disabled).toBe(true);
      fireEvent.change(field("Title"), { target: { value: "   " } });
      expect(create.disabled).toBe(true);
      fireEvent.change(field("Title"), { target: { value: "  Stand-up notes " } });
      fireEvent.change(field("Day"), { target: { value: "6" } });
      fireEvent.change(field("Repeat"), { target: { value: "daily" } });
      expect(within(editor).queryByLabelText("Day")).toBeNull();
      fireEvent.change(field("Time"), { target: { value: "" } });
      fireEvent.change(field("Repeat"), { target: { value: "weekly" } });
      expect((field("Day") as HTMLSelectElement).value).toBe("6");
      expect(editor.textContent).toContain("Every Friday at 00:00. Tasks are created while Ormex is running");
      fireEvent.click(create);
      const [s] = w.data().schedules;
      expect([s.title, s.kind, s.weekday, s.hour, s.minute, s.enabled]).toEqual(["Stand-up notes", "weekly", 6, 0, 0, true]);
      expect(s.nextRunAt).not.toBeNull();
      expect(screen.queryByRole("dialog", { name: "New recurring task" })).toBeNull();
      expect(w.data().activity[0].text).toMatch(/^Recurring task created: “Stand-up notes”/);
    } finally {
      await kit.dispose();
    }
  });

  it("edits a stored recurring task, and the editor's backdrop closes only the editor", async () => {
    const s = { ...newSchedule("Sync"), kind: "hourly" as const, everyHours: 4 };
    const { kit, row, schedule } = await recurring([s]);
    try {
      fireEvent.click(within(row("Sync")).getByText("Edit"));
      let editor = screen.getByRole("dialog", { name: "Edit recurring task" });
      fireEvent.click(editor.parentElement!);
      expect(screen.queryByRole("dialog", { name: "Edit recurring task" })).toBeNull();
      expect(screen.getByRole("dialog", { name: "Recurring tasks" })).toBeTruthy();

      fireEvent.click(within(row("Sync")).getByText("Edit"));
      editor = screen.getByRole("dialog", { name: "Edit recurring task" });
      fireEvent.change(within(editor).getByLabelText("Every … hours"), { target: { value: "99" } });
      fireEvent.click(within(editor).getByRole("button", { name: "Save" }));
      expect(schedule(s.id).everyHours).toBe(48);
      expect(row("Sync").textContent).toContain("Every 48 hours");
    } finally {
      await kit.dispose();
    }
  });
});
