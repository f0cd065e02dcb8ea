// Schedule times are local: pin a zone with daylight saving.
const previousTZ = process.env.TZ;
process.env.TZ = "Europe/Berlin";

import { StoreActionError } from "./actionError";
import { newSchedule, type ScheduleRecord } from "./model";
import { makeWorkflowKit, staff, type WorkflowKit } from "./testing/storeKit";

let kit: WorkflowKit;
afterEach(async () => {
  await kit?.close();
});
afterAll(() => {
  if (previousTZ === undefined) delete process.env.TZ;
  else process.env.TZ = previousTZ;
});

function local(y: number, mo: number, d: number, h = 0, mi = 0, sec = 0): Date {
  return new Date(y, mo - 1, d, h, mi, sec, 0);
}

function schedule(over: Partial<ScheduleRecord> = {}): ScheduleRecord {
  return { ...newSchedule("Standup notes", local(2026, 3, 1, 12)), assigneeID: "ann", ...over };
}

// 2026-03-09 is a Monday.
async function company(schedules: ScheduleRecord[] = [], now = local(2026, 3, 9, 8)) {
  kit = await makeWorkflowKit({ employees: [staff("ann")], schedules }, { now });
  return kit;
}

const tasks = () => kit.data().tasks;
const stored = (id: string) => kit.data().schedules.find((s) => s.id === id)!;

describe("addSchedule and updateSchedule", () => {
  it("adding computes the next run and logs the description", async () => {
    await company();
    const s = schedule({ kind: "weekly", weekday: 2 });
    kit.state().addSchedule(s);
    expect(stored(s.id).nextRunAt).toBe(local(2026, 3, 9, 9).toISOString());
    expect(kit.data().activity[0]).toMatchObject({ kind: "task", employeeID: "ann", text: "Recurring task created: “Standup notes” — Every Monday at 09:00" });
  });

  it("a disabled schedule gets its next run when added, none when updated", async () => {
    await company();
    const s = schedule({ kind: "daily", enabled: false });
    kit.state().addSchedule(s);
    expect(stored(s.id).nextRunAt).toBe(local(2026, 3, 9, 9).toISOString());
    kit.state().updateSchedule({ ...stored(s.id), hour: 10 });
    expect(stored(s.id)).toMatchObject({ hour: 10, nextRunAt: null });
    kit.state().updateSchedule({ ...stored(s.id), enabled: true });
    expect(stored(s.id).nextRunAt).toBe(local(2026, 3, 9, 10).toISOString());
  });

  it.each<[string, Partial<ScheduleRecord>]>([
    ["an hour of 24", { kind: "daily", hour: 24 }],
    ["a weekday of 0", { kind: "weekly", weekday: 0 }],
    ["an unknown kind", { kind: "fortnightly" as never }],
    ["a one-time run without a time", { kind: "once", runAt: "tomorrow" }],
    ["no title", { title: undefined as never }],
  ])("a schedule with %s is refused when added or changed, and nothing changes", async (_name, bad) => {
    await company();
    const good = schedule({ kind: "daily" });
    kit.state().addSchedule(good);
    const before = kit.data();

    expect(() => kit.state().addSchedule(schedule(bad))).toThrow(StoreActionError);
    expect(() => kit.state().updateSchedule({ ...good, ...bad })).toThrow(expect.objectContaining({ kind: "invalidSchedule" }));
    expect(kit.data()).toBe(before);
  });

  it("removing keeps the tasks it made", async () => {
    const s = schedule({ kind: "daily" });
    await company([s]);
    kit.state().fireSchedule(s.id);
    kit.state().removeSchedule(s.id);
    expect(kit.data().schedules).toEqual([]);
    expect(tasks()).toHaveLength(1);
  });
});

describe("fireSchedule", () => {
  it("makes a dated task from the schedule, by the Scheduler, and starts it", async () => {
    const s = schedule({ kind: "weekly", weekday: 2, details: "", priority: "high", nextRunAt: local(2026, 3, 9, 9).toISOString() });
    await company([s], local(2026, 3, 9, 9, 0));
    kit.state().fireSchedule(s.id);

    const [task] = tasks();
    expect(task).toMatchObject({
      number: 1,
      title: `Standup notes · ${local(2026, 3, 9).toLocaleDateString(undefined, { month: "short", day: "numeric" })}`,
      details: "(Recurring task — every monday at 09:00)",
      priority: "high",
      assigneeID: "ann",
    });
    expect(task.history[0]).toMatchObject({ author: "Scheduler", change: "Created the task" });
    expect(kit.callsOf("runTask")).toEqual([[task.id, "ann"]]);
    expect(stored(s.id)).toMatchObject({
      lastRunAt: local(2026, 3, 9, 9).toISOString(),
      nextRunAt: local(2026, 3, 16, 9).toISOString(),
      enabled: true,
    });
  });

  it("runs a switched-off schedule by hand; an assignee that was removed leaves the task unstarted", async () => {
    const s = schedule({ kind: "daily", enabled: false, assigneeID: "gone", details: "Check the logs." });
    await company([s]);
    kit.state().fireSchedule(s.id);
    expect(tasks()[0]).toMatchObject({ assigneeID: "gone", details: "Check the logs.\n\n(Recurring task — every day at 09:00)" });
    expect(kit.callsOf("runTask")).toEqual([]);
    expect(stored(s.id).enabled).toBe(false);
  });
});

describe("runDueSchedules", () => {
  it("a daily schedule three days overdue makes one task, and the next run follows now", async () => {
    const s = schedule({ kind: "daily", nextRunAt: local(2026, 3, 6, 9).toISOString(), lastRunAt: local(2026, 3, 5, 9).toISOString() });
    await company([s], local(2026, 3, 9, 11));
    kit.state().runDueSchedules();
    kit.state().runDueSchedules();
    expect(tasks()).toHaveLength(1);
    expect(stored(s.id).nextRunAt).toBe(local(2026, 3, 10, 9).toISOString());
  });

  it("every 4 hours, closed from 10:00 to 19:30: fires at the first tick, next run 4 hours later", async () => {
    const s = schedule({ kind: "hourly", everyHours: 4, lastRunAt: local(2026, 3, 9, 10).toISOString(), nextRunAt: local(2026, 3, 9, 14).toISOString() });
    await company([s], local(2026, 3, 9, 19, 30));
    kit.state().runDueSchedules();
    expect(tasks()).toHaveLength(1);
    expect(stored(s.id).nextRunAt).toBe(local(2026, 3, 9, 23, 30).toISOString());
  });

  it("a missed one-time run fires once, then the schedule is off for good", async () => {
    const runAt = local(2026, 3, 8, 15).toISOString();
    const s = schedule({ kind: "once", runAt, nextRunAt: runAt, title: "Launch" });
    await company([s]);
    kit.state().runDueSchedules();
    expect(tasks().map((t) => t.title)).toEqual(["Launch"]);
    expect(stored(s.id)).toMatchObject({ enabled: false, nextRunAt: null });

    kit.state().updateSchedule({ ...stored(s.id), enabled: true });
    kit.clock.now = local(2026, 3, 20);
    kit.state().runDueSchedules();
    expect(tasks()).toHaveLength(1);
  });

  it("stores a missing next run without firing; leaves future and disabled ones alone", async () => {
    const missing = schedule({ kind: "daily", nextRunAt: null });
    const future = schedule({ kind: "daily", nextRunAt: local(2026, 3, 9, 9).toISOString() });
    const off = schedule({ kind: "daily", enabled: false, nextRunAt: local(2026, 3, 1, 9).toISOString() });
    await company([missing, future, off]);
    kit.state().runDueSchedules();
    expect(tasks()).toEqual([]);
    expect(stored(missing.id).nextRunAt).toBe(local(2026, 3, 9, 9).toISOString());
    expect(stored(off.id).nextRunAt).toBe(local(2026, 3, 1, 9).toISOString());
  });

  it("one bad stored schedule does not stop the others", async () => {
    const due = local(2026, 3, 9, 7).toISOString();
    const bad = [
      schedule({ kind: "weekly", weekday: 9, nextRunAt: due, title: "bad weekday" }),
      schedule({ kind: "daily", hour: Number.NaN, nextRunAt: null, title: "bad hour" }),
      schedule({ kind: "sometimes" as never, nextRunAt: due, title: "bad kind" }),
      schedule({ kind: "daily", nextRunAt: due, title: 42 as never }),
      schedule({ kind: "daily", nextRunAt: "not a time", lastRunAt: "garbage", title: "bad last run" }),
      // As JSON.parse gives it: a record whose own text form throws.
      schedule({ kind: JSON.parse('{"toString":0}') as never, nextRunAt: due, title: "kind without text" }),
      schedule({ kind: "hourly", everyHours: 4, lastRunAt: "+275760-09-13T00:00:00.000Z", nextRunAt: null, title: "past the last date" }),
    ];
    const good = schedule({ kind: "daily", nextRunAt: due, title: "Good" });
    await company([...bad, good]);
    kit.state().runDueSchedules();
    expect(tasks().map((t) => t.title)).toEqual([expect.stringMatching(/^Good · /)]);
    expect(stored(good.id).nextRunAt).toBe(local(2026, 3, 9, 9).toISOString());
  });

  it("after start: a missed run is made up 3 s later, then the tick runs every 30 s", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    try {
      await company();
      await kit.state().init();
      const overdue = schedule({ kind: "daily", nextRunAt: local(2026, 3, 6, 9).toISOString(), title: "Daily" });
      const later = schedule({ kind: "hourly", everyHours: 1, nextRunAt: local(2026, 3, 9, 8, 0, 45).toISOString(), title: "Hourly" });
      kit.store.setState({ data: { ...kit.data(), employees: [staff("ann")], schedules: [overdue, later] } });

      await vi.advanceTimersByTimeAsync(2_999);
      expect(tasks()).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(tasks().map((t) => t.title.split(" · ")[0])).toEqual(["Daily"]);

      kit.clock.now = local(2026, 3, 9, 8, 0, 45);
      await vi.advanceTimersByTimeAsync(30_000);
      expect(tasks().map((t) => t.title.split(" · ")[0])).toEqual(["Daily", "Hourly"]);
      await vi.advanceTimersByTimeAsync(30_000);
      expect(tasks()).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("does nothing before the store is ready", async () => {
    const s = schedule({ kind: "daily", nextRunAt: local(2026, 3, 1, 9).toISOString() });
    await company([s]);
    kit.store.setState({ ready: false });
    kit.state().runDueSchedules();
    expect(tasks()).toEqual([]);
  });
});
